#!/bin/sh
# usage: make_run_demo.sh BUILD_DIR
# make run without a display plays the demo headless and says where its
# screenshots are.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
env -u DISPLAY -u WAYLAND_DISPLAY "$here/../../scripts/run-simulator.sh" "$1" "$work" \
    >"$work/out" 2>&1
status=$?
fail() {
    echo "$*" >&2
    cat "$work/out" >&2
    exit 1
}
[ $status -eq 0 ] || fail "status $status"
grep -q "no display here" "$work/out" || fail "it does not say there is no display"
grep -q "screenshots are in $work/sim-shots/demo" "$work/out" || fail "it does not say where"
for shot in 01-main-menu 02-main-board 03-auto-summary 04-key-check-f1-held \
    05-back-at-the-main-menu; do
    [ -s "$work/sim-shots/demo/$shot.png" ] || fail "no $shot.png"
done
echo "make run without a display played the demo and wrote its screenshots"
