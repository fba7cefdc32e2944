#!/usr/bin/env bash
# The simulated shift: the pieces end to end. Stations (fctbench-sim,
# headless) test UNITS units, each its own optical module (--random-module
# with the unit's seed), a few with an injected fault; the operator scans
# each serial and tests the main board, then the optical stage. Each
# station's records go to its simulated SD card; fctreport imports the
# cards, and its yields, Pareto and units must equal, line for line, what
# the plan's faults make. Any difference is printed and the status is 1.
#
#   report/shift/run_shift.sh [--units N] [--stations S] [--build DIR] [--work DIR]
#
# Defaults: FCT_SHIFT_UNITS (10) units on FCT_SHIFT_STATIONS (2) stations
# at once, build/host, /tmp/fctbench-shift; FCT_SHIFT_SPEED (5) is the
# simulator's clock speed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
units=${FCT_SHIFT_UNITS:-10}
stations=${FCT_SHIFT_STATIONS:-2}
build=$here/../../build/host
work=/tmp/fctbench-shift
while [ $# -gt 0 ]; do
    case $1 in
    --units) units=$2 ;;
    --stations) stations=$2 ;;
    --build) build=$2 ;;
    --work) work=$2 ;;
    *)
        echo "usage: run_shift.sh [--units N] [--stations S] [--build DIR] [--work DIR]" >&2
        exit 2
        ;;
    esac
    shift 2
done
source "$here/shift_plan.sh"
source "$here/unit_scenario.sh"
sim=$build/sim/fctbench-sim
fctreport=$build/report/fctreport
# The simulator's clock speed: at 10 and above, the module's EEPROM check
# after a main board's Auto fails now and then (the models fall behind the
# clock), so the shift runs at half the end-to-end tests' speed.
speed=${FCT_SHIFT_SPEED:-5}

rm -rf "$work"
mkdir -p "$work"
plan_units "$units" "$stations" >"$work/plan"

# A station: its own instrument root, station id and limits file (the
# optical stage here requires only the steps the shift runs), and a fresh
# main board and optical module (their EEPROMs) for every unit.
run_station() {
    local station=$1 root=$work/$1/root serial seed unit_station fault repaired
    mkdir -p "$root/app/fct"
    printf '{"station": "%s", "operator": "shift"}\n' "$station" >"$root/app/fct/station.json"
    cp "$here/limits.json" "$root/app/fct/limits.json"
    while read -r serial seed unit_station fault repaired; do
        [ "$unit_station" = "$station" ] || continue
        rm -f "$root/sim/opm_eeprom.bin" "$root/sim/mainboard_eeprom.bin"
        local faults=()
        [ "$fault" = - ] || faults=(--fault "$fault")
        unit_scenario "$serial" "$fault" "$repaired" >"$work/$station/$serial.scn"
        if ! "$sim" --headless --speed "$speed" --root "$root" --shots "$work/$station/shots" \
            --seed "$seed" --random-module "${faults[@]}" --script "$work/$station/$serial.scn" \
            >"$work/$station/$serial.log" 2>&1; then
            echo "shift: $station: $serial failed on the station:" >&2
            grep 'fctbench-sim:' "$work/$station/$serial.log" | tail -n 3 >&2
            return 1
        fi
    done <"$work/plan"
}

start=$SECONDS
pids=()
for ((s = 1; s <= stations; s++)); do
    mkdir -p "$work/st-$s"
    run_station "st-$s" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status -eq 0 ] || exit 1
echo "shift: $units units on $stations stations in $((SECONDS - start)) s"

db=$work/shift.sqlite
cards=()
for ((s = 1; s <= stations; s++)); do
    [ -d "$work/st-$s/root/sim/media/sdcard/fct-records" ] &&
        cards+=("$work/st-$s/root/sim/media/sdcard")
done
"$fctreport" --db "$db" import "${cards[@]}"

plan_runs <"$work/plan" >"$work/runs"
failures=0
# compare NAME EXPECTED ACTUAL
compare() {
    if diff -u "$2" "$3" >"$work/$1.diff"; then
        echo "shift: $1 as injected"
    else
        echo "shift: $1 differs from what was injected (- expected, + fctreport):" >&2
        cat "$work/$1.diff" >&2
        failures=$((failures + 1))
    fi
}
# answer NAME ARGS...: fctreport's CSV, without its carriage returns.
answer() {
    local name=$1
    shift
    "$fctreport" --db "$db" --csv "$@" | tr -d '\r' >"$work/$name.actual"
}

expect_yield last <"$work/runs" >"$work/yield.expected"
answer yield yield
compare yield "$work/yield.expected" "$work/yield.actual"
expect_yield first <"$work/runs" >"$work/first-pass.expected"
answer first-pass yield --first-pass
compare first-pass "$work/first-pass.expected" "$work/first-pass.actual"
expect_pareto <"$work/runs" >"$work/pareto.expected"
answer pareto pareto
compare pareto "$work/pareto.expected" "$work/pareto.actual"
expect_pareto optical <"$work/runs" >"$work/pareto-optical.expected"
answer pareto-optical pareto --stage optical
compare pareto-optical "$work/pareto-optical.expected" "$work/pareto-optical.actual"
expect_units <"$work/runs" >"$work/units.expected"
# The last column is the time of the unit's last line.
answer units units
sed -i 's/,[^,]*$//' "$work/units.actual"
compare units "$work/units.expected" "$work/units.actual"

# Every unit its own module: the APD tuning's first code (recorded with
# limits equal to the code read back) takes more than one value.
answer apd-codes cpk 'iApdVoltageSet[0]'
codes=$(($(wc -l <"$work/apd-codes.actual") - 1))
if [ "$(grep -c ' optical pass' "$work/runs")" -ge 2 ] && [ "$codes" -lt 2 ]; then
    echo "shift: every tuned module has the same APD code: the modules do not differ" >&2
    failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
    echo "shift: $failures answers differ; the cards and databases are in $work" >&2
    exit 1
fi
echo "shift: fctreport's answers equal the injected faults ($units units, $((SECONDS - start)) s)"
