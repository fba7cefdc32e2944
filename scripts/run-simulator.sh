#!/usr/bin/env bash
# make run: the simulated instrument in its window; on a machine without a
# display, the bundled demo scenario headless instead, with its screenshots.
# usage: run-simulator.sh [BUILD_DIR [DEMO_DIR]]
#   DEMO_DIR holds the demo's instrument root and screenshots (default: here)
set -euo pipefail
cd "$(dirname "$0")/.."
sim=$(realpath "${1:-build/host}")/sim/fctbench-sim
demo=$(realpath sim/demo/demo.scn)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$sim" --scale "${SCALE:-1}"
fi

cd "${2:-.}"
shots=sim-shots/demo
echo "make run: no display here (DISPLAY is not set), so the demo scenario runs headless"
"$sim" --headless --speed 5 --script "$demo" --shots "$shots"
echo "make run: the demo's screenshots are in $(realpath "$shots"):"
ls -1 "$shots"
