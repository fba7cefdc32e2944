#!/usr/bin/env bash
# Instruction counts of the drawing layer and the windows' paints (and of
# any other instruction benchmark in bench/) under callgrind, run by hand:
#
#   bench/instructions.sh
#
# Builds the `release` preset and a second release tree with the compiler's
# vectoriser off and no AVX2 versions of the pixel loops (build/release-scalar:
# what the instrument's ARM9, which has no vector unit, gets from the same
# loops), runs every bench/*_instructions binary of both under valgrind's
# callgrind, and prints each section's instructions, instructions per pixel
# and ratio to memcpy of the same bytes counted in the same run. The
# instrument's own instructions: bench/arm_instructions.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/section_counts.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || {
    echo "instructions.sh: valgrind is missing (scripts/deps.sh installs it)" >&2
    exit 1
}

build_tree build/release --preset release
build_release_scalar
callgrind_sections build/release "$work" >"$work/vector.txt"
callgrind_sections build/release-scalar "$work" >"$work/scalar.txt"

awk -F'\t' '
    function parse(line, parts) { return split(line, parts, "|") }
    FNR == NR { scalar[$1] = $2; next }
    {
        parse($1, p); name = p[1]; pixels = p[2]; bytes = p[3]
        order[++count] = $1; vector[$1] = $2
        if (name == "memcpy") { mv[bytes] = $2; ms[bytes] = scalar[$1] }
    }
    function per(ir, px) { return px > 0 ? sprintf("%.2f", ir / px) : "-" }
    function ratio(ir, floor) { return floor > 0 ? sprintf("%.1f", ir / floor) : "-" }
    END {
        printf "%-34s %12s %8s %9s %12s %8s %9s\n", "", "vectorised", "per px", "x memcpy",
               "scalar", "per px", "x memcpy"
        for (i = 1; i <= count; i++) {
            parse(order[i], p); name = p[1]; pixels = p[2]; bytes = p[3]
            label = name == "memcpy" ? sprintf("memcpy %d bytes", bytes) : name
            v = vector[order[i]]; s = scalar[order[i]]
            printf "%-34s %12d %8s %9s %12d %8s %9s\n", label, v, per(v, pixels),
                   ratio(v, mv[bytes]), s, per(s, pixels), ratio(s, ms[bytes])
            if (name ~ /paint/)
                budget[++paints] = sprintf("%-34s %11.1f %% %21.1f %% of 10 M instructions", name,
                                           100 * v / 1e7, 100 * s / 1e7)
        }
        # 10 M instructions are about 25 ms on the instrument (400 MHz ARM9).
        for (i = 1; i <= paints; i++)
            print budget[i]
    }' "$work/scalar.txt" "$work/vector.txt"
