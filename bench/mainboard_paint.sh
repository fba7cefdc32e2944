#!/usr/bin/env bash
# Instructions of the main-board window's first paint (its Init, then its
# Paint from the supplied bitmaps and font), counted by callgrind on the
# optimised build and set against the budget of 10 M instructions: about
# 25 ms on the instrument's 400 MHz ARM9. Run by hand:
#
#   bench/mainboard_paint.sh
set -euo pipefail
cd "$(dirname "$0")/.."

budget=10000000
jobs=${JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || {
    echo "mainboard_paint.sh: valgrind is missing (scripts/deps.sh installs it)" >&2
    exit 1
}
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target mainboard_paint_instructions >/dev/null

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.%p" \
    build/release/bench/mainboard_paint_instructions >/dev/null 2>"$work/valgrind.log" || {
    cat "$work/valgrind.log" >&2
    exit 1
}
awk -v budget="$budget" '
    /^desc: Trigger: Client Request: / {
        sub(/^desc: Trigger: Client Request: /, ""); split($0, parts, "|"); name = parts[1]
    }
    /^totals: / && name != "" {
        printf "%-28s %12d instructions  %5.1f %% of %d\n", name, $2, 100 * $2 / budget, budget
        sum += $2; name = ""
    }
    END { printf "%-28s %12d instructions  %5.1f %% of %d\n", "Init and first paint", sum,
                 100 * sum / budget, budget }
' $(ls "$work"/callgrind.* | sort -V)
