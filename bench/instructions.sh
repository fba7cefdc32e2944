#!/usr/bin/env bash
# Instruction counts of the drawing layer (and of any other instruction
# benchmark in bench/) under callgrind, run by hand:
#
#   bench/instructions.sh
#
# Builds the `release` preset and a second release tree with the compiler's
# vectoriser off and no AVX2 versions of the pixel loops (build/release-scalar:
# what the instrument's ARM9, which has no vector unit, gets from the same
# loops), runs every bench/*_instructions
# binary of both under valgrind's callgrind, and prints each section's
# instructions, instructions per pixel and ratio to memcpy of the same
# bytes counted in the same run.
#
# glibc's memcpy copies large blocks with `rep movsb`, which callgrind counts
# once per byte; the runs raise glibc's threshold for it, so that memcpy is
# counted in the vector loop it runs everywhere else.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-3}
scalar_flags="-fno-tree-vectorize -fno-tree-slp-vectorize -DGUI_NO_VECTOR_CLONES"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || {
    echo "instructions.sh: valgrind is missing (scripts/deps.sh installs it)" >&2
    exit 1
}

build() {
    local dir=$1
    shift
    cmake "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" >/dev/null
}
build build/release --preset release
build build/release-scalar -S . -B build/release-scalar -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFCT_BUILD_TESTS=OFF "-DCMAKE_C_FLAGS=$scalar_flags" "-DCMAKE_CXX_FLAGS=$scalar_flags"

# Every section of every instruction benchmark of one build:
# "<name>|<pixels>|<bytes>\t<instructions>" lines.
count() {
    local dir=$1 out=$work/$(basename "$1")
    mkdir -p "$out"
    for binary in "$dir"/bench/*_instructions; do
        [ -x "$binary" ] || continue
        GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2147483647 \
            valgrind --tool=callgrind --callgrind-out-file="$out/$(basename "$binary").%p" \
            "$binary" >/dev/null 2>"$out/valgrind.log" || {
            cat "$out/valgrind.log" >&2
            exit 1
        }
    done
    awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); name = $0 }
         /^totals: / && name != "" { printf "%s\t%s\n", name, $2; name = "" }' \
        $(printf '%s\n' "$out"/*.*.* | sort -V)
}
count build/release >"$work/vector.txt"
count build/release-scalar >"$work/scalar.txt"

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
            if (name ~ /^main-board first paint/) mainboard = 1
        }
        # 10 M instructions are about 25 ms on the instrument (400 MHz ARM9).
        for (i = 1; i <= paints; i++)
            print budget[i]
        if (!mainboard)
            print "main-board first paint: no instruction benchmark yet (a bench/*_instructions" \
                  " binary with a section named \"main-board first paint\")"
    }' "$work/scalar.txt" "$work/vector.txt"
