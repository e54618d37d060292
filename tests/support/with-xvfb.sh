#!/bin/sh
# Runs a test program on a real X server (Xvfb) with Qt's xcb platform, as the
# program runs on a desktop. Exits 77 (the test is skipped) without Xvfb.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xprop >/dev/null 2>&1; then
    echo "xvfb-run or xprop is missing (scripts/setup.sh installs them)" >&2
    exit 77
fi
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$@"
