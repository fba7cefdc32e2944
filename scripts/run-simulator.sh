#!/usr/bin/env bash
# make run: the simulated instrument in its window; on a machine without a
# display, the bundled demo scenario headless instead, with its screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=${1:-build/host}/sim/fctbench-sim

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$sim" --scale "${SCALE:-1}"
fi

shots=sim-shots/demo
echo "make run: no display here (DISPLAY is not set), so the demo scenario runs headless"
echo "make run: sim/demo/demo.scn, screenshots into $shots"
"$sim" --headless --speed 5 --script sim/demo/demo.scn --shots "$shots"
echo "make run: the demo's screenshots are in $shots:"
ls -1 "$shots"
