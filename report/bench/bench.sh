#!/usr/bin/env bash
# fctreport's benchmarks, run by hand (not in CI): synthetic production
# written in parts, imported, and the queries timed with their plans.
#
#   report/bench/bench.sh sqlite [UNITS]              import into SQLite on one core
#                                                     (default 1,000,000 units),
#                                                     database size, yield/pareto/cpk
#   report/bench/bench.sh postgres [UNITS] [IMPORTERS] that many importers at once into
#                                                     one PostgreSQL server (default
#                                                     100,000 units, 8 importers)
#
# FCT_BENCH_WORK (default /tmp/fctreport-bench) holds the cards and the
# database; each part of the cards is removed once imported.
# FCT_BENCH_BASELINE=PROGRAM (sqlite only) has another fctreport (an earlier
# build) import every part too, into a database of its own, each part by
# the two in turn: the two figures and their ratio come from one run, under
# the same load.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=${1:-sqlite}
work=${FCT_BENCH_WORK:-/tmp/fctreport-bench}
bin=$root/build/release/report

(cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target fctreport fctreport-generate >/dev/null)
rm -rf "$work"
mkdir -p "$work"

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc; }

# Writes units [first, first+count) of the period to DIR; prints its lines.
generate() {
    local dir=$1 units=$2 first=$3 count=$4
    "$bin/fctreport-generate" "$dir" --units "$units" --first "$first" --count "$count" \
        --days 60 --stations 8 | sed -n 's/.* \([0-9]*\) lines$/\1/p'
}

# Runs a command; prints its wall and CPU (user + system) seconds. On a
# shared machine the CPU time is what one core spent, whatever else ran.
timed() {
    local TIMEFORMAT='%R %U %S' times
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    echo "$times" | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

# The best of three times of one query (wall, CPU), and its plan.
time_query() {
    local db=$1
    shift
    local best_wall= best_cpu=
    for _ in 1 2 3; do
        local wall cpu
        read -r wall cpu < <(timed "$bin/fctreport" --db "$db" "$@")
        if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then best_cpu=$cpu; fi
    done
    printf '%-32s %6.3f s (CPU %6.3f s)\n' "$*" "$best_wall" "$best_cpu"
    "$bin/fctreport" --db "$db" --explain "$@" 2>&1 >/dev/null | sed 's/^/    /'
}

queries() {
    local db=$1
    time_query "$db" yield
    time_query "$db" yield --first-pass --by day
    time_query "$db" yield --by station
    time_query "$db" pareto
    time_query "$db" pareto --stage optical
    time_query "$db" cpk TP97
}

# Imports the part with fctreport PROGRAM into DB on core 0; prints its
# wall and CPU seconds.
import_part() {
    timed taskset -c 0 "$1" --db "$2" import "$work/card"
}

# One program's totals: NAME LINES TOOK CPU.
import_figures() {
    printf '%-8s import %8.1f s (CPU %8.1f s)  %7.0f lines/s (%7.0f a CPU second)' "$1" "$3" "$4" \
        "$(echo "$2 / $3" | bc -l)" "$(echo "$2 / $4" | bc -l)"
}

sqlite_bench() {
    local units=${1:-1000000} part=50000 baseline=${FCT_BENCH_BASELINE:-}
    local db=$work/bench.sqlite lines=0 this_took=0 this_cpu=0 base_took=0 base_cpu=0
    for ((first = 0; first < units; first += part)); do
        rm -rf "$work/card"
        local part_lines
        part_lines=$(generate "$work/card" "$units" "$first" "$part")
        lines=$((lines + part_lines))
        # Each goes first in every other part: neither always meets a cold cache.
        local order=(this baseline) who wall part_cpu
        ((first / part % 2 == 0)) || order=(baseline this)
        for who in "${order[@]}"; do
            if [ "$who" = this ]; then
                read -r wall part_cpu < <(import_part "$bin/fctreport" "$db")
                this_took=$(echo "$this_took + $wall" | bc)
                this_cpu=$(echo "$this_cpu + $part_cpu" | bc)
            elif [ -n "$baseline" ]; then
                read -r wall part_cpu < <(import_part "$baseline" "$work/baseline.sqlite")
                base_took=$(echo "$base_took + $wall" | bc)
                base_cpu=$(echo "$base_cpu + $part_cpu" | bc)
            fi
        done
        printf 'units %8d  lines %9d  %s' $((first + part < units ? first + part : units)) \
            "$lines" "$(import_figures this "$lines" "$this_took" "$this_cpu")"
        [ -z "$baseline" ] || printf '  %s' "$(import_figures baseline "$lines" "$base_took" "$base_cpu")"
        echo
    done
    rm -rf "$work/card"
    echo "imported $lines lines of $units units in $this_took s on one core" \
        "(CPU $this_cpu s): $(echo "$lines / $this_took" | bc) lines/s," \
        "$(echo "$lines / $this_cpu" | bc) lines a CPU second"
    if [ -n "$baseline" ]; then
        echo "baseline $baseline: $lines lines in $base_took s (CPU $base_cpu s):" \
            "$(echo "$lines / $base_took" | bc) lines/s, $(echo "$lines / $base_cpu" | bc)" \
            "lines a CPU second; this build does a line in $(echo "scale=3; $this_cpu / $base_cpu" | bc)" \
            "of the baseline's CPU time"
    fi
    echo "database: $(du -cb "$db"* | tail -n 1 | cut -f1) bytes"
    queries "$db"
}

postgres_bench() {
    local units=${1:-100000} importers=${2:-8}
    local server=$work/pg
    "$root/report/tests/pg_server.sh" start "$server"
    trap "'$root/report/tests/pg_server.sh' stop '$server'" EXIT
    psql "postgresql://fct@/postgres?host=$server" -qc "CREATE DATABASE bench"
    local db="postgresql://fct@/bench?host=$server"
    local per=$(((units + importers - 1) / importers)) lines=0
    for ((i = 0; i < importers; i++)); do
        lines=$((lines + $(generate "$work/card$i" "$units" $((i * per)) "$per")))
    done
    # Every importer takes its own card, then the next one's: each run is
    # offered twice, by two importers at once.
    local start end pids=()
    start=$(now)
    for ((i = 0; i < importers; i++)); do
        "$bin/fctreport" --db "$db" import "$work/card$i" "$work/card$(((i + 1) % importers))" \
            >"$work/importer$i.log" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    end=$(now)
    local took runs files
    took=$(seconds "$start" "$end")
    files=$(find "$work"/card* -name '*.jsonl' | wc -l)
    runs=$(psql "$db" -tAc "SELECT count(*) FROM runs")
    echo "$importers importers, $units units, $files runs, $lines lines (each offered twice)" \
        "in $took s: $(echo "$lines / $took" | bc) lines/s"
    echo "runs in the database: $runs (files: $files);" \
        "lines: $(psql "$db" -tAc "SELECT sum(lines) FROM runs") (in the files: $lines);" \
        "duplicated run ids: $(psql "$db" -tAc "SELECT count(*) - count(DISTINCT run_id) FROM runs")"
    queries "$db"
}

case $mode in
sqlite) sqlite_bench "${2:-}" ;;
postgres) postgres_bench "${2:-}" "${3:-}" ;;
*)
    echo "usage: bench.sh sqlite [UNITS] | postgres [UNITS] [IMPORTERS]" >&2
    exit 2
    ;;
esac
