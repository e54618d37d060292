#!/usr/bin/env bash
# Checks of the source tree that no compiler makes. Prints each finding with
# its file and line, and exits 1 when there is any.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
status=0

sources() { git ls-files -- '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h'; }

# QScintilla's SendScintilla returns a long, 32 bits on 64-bit Windows: a
# pointer taken through it is cut in half there. SendScintillaPtrResult
# returns a pointer; ranges are copied with SCI_GETTEXTRANGE.
found=$(sources | xargs grep -nE '(reinterpret_cast|static_cast)<[^>]*\*>\([^;]*SendScintilla\(' 2>/dev/null)
if [ -n "$found" ]; then
    echo "A pointer taken through SendScintilla's integer result (use SendScintillaPtrResult):"
    echo "$found"
    status=1
fi

# Every file as the root .clang-format lays it out (scripts/format.sh, or the
# build's "format" target, puts them right).
if command -v clang-format >/dev/null 2>&1; then
    unformatted=$(sources | while read -r file; do
        clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
    done)
    if [ -n "$unformatted" ]; then
        echo "Not formatted as .clang-format says (run scripts/format.sh):"
        echo "$unformatted"
        status=1
    fi
else
    echo "clang-format is missing (scripts/setup.sh installs it)"
    status=1
fi

# How the folders include each other.
if ! /usr/bin/python3 scripts/check-includes.py; then
    status=1
fi

exit $status
