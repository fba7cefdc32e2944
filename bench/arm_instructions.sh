#!/usr/bin/env bash
# The instrument's own instruction counts, run by hand:
#
#   bench/arm_instructions.sh
#
# Builds the instruction benchmarks for the instrument's ARM926EJ-S with the
# `arm` preset's toolchain, optimised (build/arm-release), runs the
# counter's self-test (bench/arm_counter_check.sh), then counts every
# section of every bench/*_instructions program under qemu-arm
# (bench/arm_exec_count.awk) and prints, per section, the ARM instructions,
# ARM instructions a pixel, and beside them the x86-64 scalar figures of
# the same section under callgrind (build/release-scalar, as
# bench/instructions.sh builds it), with the section's goal where it has
# one. The log of executed blocks is streamed, never stored; a run takes
# some minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/section_counts.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in valgrind qemu-arm-static arm-linux-gnueabi-g++; do
    command -v "$tool" >/dev/null || {
        echo "arm_instructions.sh: $tool is missing (scripts/deps.sh installs it)" >&2
        exit 1
    }
done
[ -f build/arm-sysroot/.packages ] || scripts/arm-sysroot.sh

build_tree build/arm-release -S . -B build/arm-release -G Ninja \
    --toolchain cmake/arm-linux-gnueabi.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFCT_BUILD_TESTS=OFF -DFCT_BUILD_SIM=OFF -DFCT_BUILD_BENCH=ON
bench/arm_counter_check.sh build/arm-release/bench/arm_counter_selftest

build_release_scalar
callgrind_sections build/release-scalar "$work" >"$work/scalar.txt"
arm_sections "$work" build/arm-release/bench/*_instructions >"$work/arm.txt"

awk -F'\t' '
    FNR == NR { scalar[$1] = $2; next }
    function per(ir, px) { return px > 0 ? sprintf("%.2f", ir / px) : "-" }
    # The goals: every paint of a window and the picture loops, in ARM
    # instructions (10 M are about 25 ms on the 400 MHz ARM9).
    function goal(name) {
        if (name == "EEPROM view repaint") return 1e6
        if (name ~ / repaint$/) return 1.5e6
        if (name ~ / first paint$/) return 4e6
        return 0
    }
    function goal_per_pixel(name) {
        if (name ~ /^picture 24 -> 16 cached/) return 1.5
        if (name ~ /^picture 24 -> 16 uncached/) return 7
        return 0
    }
    BEGIN {
        printf "%-38s %12s %8s %12s %8s  %s\n", "", "ARM", "per px", "x86 scalar", "per px",
               "goal (ARM)"
    }
    {
        split($1, p, "|"); name = p[1]; pixels = p[2]; bytes = p[3]
        label = name == "memcpy" ? sprintf("memcpy %d bytes", bytes) : name
        s = ($1 in scalar) ? scalar[$1] : ""
        verdict = ""
        if (goal(name) > 0)
            verdict = sprintf("%.1f M: %s", goal(name) / 1e6, $2 <= goal(name) ? "met" : "OVER")
        else if (goal_per_pixel(name) > 0)
            verdict = sprintf("%.1f a pixel: %s", goal_per_pixel(name),
                              $2 <= goal_per_pixel(name) * pixels ? "met" : "OVER")
        printf "%-38s %12d %8s %12s %8s  %s\n", label, $2, per($2, pixels), s,
               s == "" ? "-" : per(s, pixels), verdict
    }' "$work/scalar.txt" "$work/arm.txt"
