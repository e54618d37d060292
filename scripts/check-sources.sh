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

exit $status
