#!/usr/bin/env bash
# The instrument process's private memory once every window has been shown
# (so the kept pictures and every font's kept glyphs are as full as the
# program makes them), run by hand:
#
#   bench/instrument_memory.sh [build dir, default build/host]
#
# Plays tests/e2e/first_screens.scn in fctbench-sim, headless, and then lets
# the instrument run while this reads the instrument process's
# /proc/PID/smaps_rollup: its private resident memory (clean and dirty),
# set against the instrument's 8 MiB. On a PC the process also holds the
# simulated instrument's models and the PC's larger C++ runtime, so the
# figure is an upper bound of what the application takes on the
# instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/host}
sim=$build/sim/fctbench-sim
[ -x "$sim" ] || {
    echo "instrument_memory.sh: no $sim (make build)" >&2
    exit 1
}
work=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# Every window's first screen, then a long wait to be measured in.
{
    grep -v '^quit' tests/e2e/first_screens.scn | grep -v '^shot'
    echo 'tap 680 466'
    echo 'wait-text "Welcome to K750_FCT !" 20 458'
    echo 'wait 600000'
    echo 'quit'
} >"$work/memory.scn"
"$sim" --headless --speed 5 --root "$work/root" --shots "$work/shots" \
    --script "$work/memory.scn" >"$work/console.txt" 2>&1 &
sim_pid=$!

# The instrument process is the simulator's child; it is measured once the
# script has come back to the main menu at its end (the console says so by
# printing the main menu's bitmap line for the third time).
for _ in $(seq 600); do
    [ "$(grep -c 'BmpFileDirectory' "$work/console.txt" || true)" -ge 3 ] && break
    sleep 0.5
done
instrument=$(pgrep -P "$sim_pid" | head -1)
[ -n "$instrument" ] || {
    echo "instrument_memory.sh: no instrument process" >&2
    exit 1
}
sleep 2
awk -v pid="$instrument" '
    /^Private_Clean:/ { clean = $2 } /^Private_Dirty:/ { dirty = $2 } /^Rss:/ { rss = $2 }
    END {
        printf "instrument process %s: resident %d KiB, private %d KiB (clean %d, dirty %d):" \
               " %.1f %% of 8 MiB\n", pid, rss, clean + dirty, clean, dirty,
               100 * (clean + dirty) / 8192
    }' "/proc/$instrument/smaps_rollup"
