#!/bin/sh
# usage: fctbench_sim_stops.sh FCTBENCH_SIM
# The simulator runs the instrument's program until it is told to stop: at
# the end of --seconds, and on SIGINT or SIGTERM, it sets the program's exit
# flag and ends cleanly with status 0 once the program has shut down.
set -u
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    cat "$work/out" >&2
    exit 1
}

"$sim" --headless --root "$work/root" --speed 20 --seconds 1 >"$work/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "--seconds: status $status"
grep -q "^Create window$" "$work/out" || fail "--seconds: the program did not start"
grep -q "stopped cleanly" "$work/out" || fail "--seconds: no clean stop"

for signal in TERM INT; do
    # A fresh file, so that the wait below never reads the last run's lines.
    rm -f "$work/out"
    "$sim" --headless --root "$work/root" --speed 20 >"$work/out" 2>&1 &
    pid=$!
    tries=0
    until grep -q "^BmpFileDirectory" "$work/out" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { kill -KILL $pid; fail "SIG$signal: the main menu never came"; }
        sleep 0.1
    done
    kill -$signal $pid
    wait $pid
    status=$?
    [ $status -eq 0 ] || fail "SIG$signal: status $status"
    grep -q "stopped cleanly" "$work/out" || fail "SIG$signal: no clean stop"
done
echo "fctbench-sim stops cleanly at the end of its time and on SIGTERM and SIGINT"
