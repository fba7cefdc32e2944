#!/usr/bin/env bash
# The ARM instruction counter's self-test: runs the ARM build's
# arm_counter_selftest (loops of known length between the section markers)
# under the counter and checks every section's count against the exact
# figure the section's name gives ("self-test <instructions>").
#
#   bench/arm_counter_check.sh build/arm-release/bench/arm_counter_selftest
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/section_counts.sh

binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arm_sections "$work" "$binary" >"$work/counts.txt"
awk -F'\t' '
    { split($1, p, "|"); expected = p[1]; sub(/^self-test /, "", expected); sections++ }
    $2 == expected { printf "counter self-test: %s instructions, counted %s\n", expected, $2; next }
    { printf "counter self-test FAILED: expected %s instructions, counted %s\n", expected, $2; bad++ }
    END {
        if (sections == 0) { print "counter self-test FAILED: no section counted"; exit 1 }
        exit bad > 0
    }' "$work/counts.txt"
