#!/usr/bin/env bash
# Sets up, builds (warnings are errors), runs every test, then installs the
# build into a temporary prefix and builds the Debian package, checking both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" -DVORN_WARNINGS_AS_ERRORS=ON
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)"
"$root/scripts/check-package.sh" "$root/build"
