# The simulated shift's plan and what each injected fault must leave in the
# records (sourced by run_shift.sh).
#
# A plan line: SERIAL SEED STATION FAULT REPAIRED
#   FAULT     the one fault the unit has from power-on, or "-"
#   REPAIRED  "yes": a main board that failed is repaired (the fault goes)
#             and tested again before its optical stage
#
# Every block of ten units has five faulty ones; each block takes the next
# channel of each list, so a long shift spreads over several channels.
supply_channels=(14 12 17 22 19 16)
probe_channels=(20 13 18 15)
receiver_stages=(6301 6303 6300 6307)

# plan_units UNITS STATIONS
plan_units() {
    local units=$1 stations=$2 unit
    for ((unit = 1; unit <= units; unit++)); do
        local block=$(((unit - 1) / 10)) fault=- repaired=no
        case $(((unit - 1) % 10)) in
        1) fault=supply-low=${supply_channels[block % ${#supply_channels[@]}]} ;;
        2) fault=dirty-connector ;;
        3)
            fault=fixture-probe-broken=${probe_channels[block % ${#probe_channels[@]}]}
            repaired=yes
            ;;
        4) fault=receiver-channel-dead=${receiver_stages[block % ${#receiver_stages[@]}]} ;;
        # The issue's "steep attenuator" has no model: the nearest is an
        # attenuator DAC that does not move, so its adjustment never lands.
        5) fault=dac-stuck-att0 ;;
        esac
        printf 'SHIFT-%04d %d st-%d %s %s\n' "$unit" $((1000 + unit)) \
            $(((unit - 1) % stations + 1)) "$fault" "$repaired"
    done
}

# The voltage check's name of a main-board fixture channel.
board_test_point() {
    case $1 in
    12) echo TP97 ;; 13) echo TP103 ;; 14) echo TP109 ;; 15) echo TP105 ;;
    16) echo TP107 ;; 17) echo TP113 ;; 18) echo TP100 ;; 19) echo TP99 ;;
    20) echo TP57 ;; 22) echo TP24 ;; 24) echo TP36 ;; 26) echo TP68 ;; 28) echo TP114 ;;
    *)
        echo "shift: channel $1 is not one the voltage check reads" >&2
        return 1
        ;;
    esac
}

# fault_effects FAULT: the failed measurements the fault must cause, one
# "STAGE STEP MEASUREMENT" a line (the steps that fail are theirs).
fault_effects() {
    local fault=$1
    case $fault in
    -) ;;
    supply-low=* | fixture-probe-broken=*)
        echo "mainboard mb.voltage $(board_test_point "${fault#*=}")"
        echo "mainboard mb.auto voltage"
        ;;
    receiver-channel-dead=*)
        local stage=${fault#*=}
        echo "optical opm.signal_chain ch$((${stage#630} == 7 ? 4 : ${stage#630} + 1))"
        ;;
    dac-stuck-att0) echo "optical opm.signal_chain att0" ;;
    dirty-connector)
        echo "optical path.1310 figure"
        echo "optical path.1550 figure"
        ;;
    *)
        echo "shift: no effects known for fault $fault" >&2
        return 1
        ;;
    esac
}

# fault_stage FAULT: the stage the fault fails (none for a healthy unit).
# awk reads every line: a reader that stops at the first would let the
# second echo die of SIGPIPE, and pipefail end the script without a word.
fault_stage() {
    fault_effects "$1" | awk 'NR == 1 { print $1 }'
}

# The runs the plan makes, one "SERIAL STAGE OUTCOME FAULT" a line, in the
# order the station makes them: a failed main board ends the unit unless
# it is repaired; its optical stage fails with an optical fault.
plan_runs() {
    local serial seed station fault repaired stage
    while read -r serial seed station fault repaired; do
        stage=$(fault_stage "$fault")
        if [ "$stage" = mainboard ]; then
            echo "$serial mainboard fail $fault"
            [ "$repaired" = yes ] || continue
        fi
        echo "$serial mainboard pass -"
        if [ "$stage" = optical ]; then
            echo "$serial optical fail $fault"
        else
            echo "$serial optical pass -"
        fi
    done
}

# Expected answers of fctreport, as its --csv prints them (without the
# carriage returns). Each reads plan_runs' lines on standard input.

# fctreport's percentages: rounded to two places, as it rounds them.
round2='function round2(x) { return int(x * 100 + 0.5) / 100 }'

# expect_yield first|last
expect_yield() {
    awk -v which="$1" "$round2"'
        { key = $1 " " $2 }
        !(key in first) { first[key] = $3; order[++n] = key }
        { last[key] = $3 }
        END {
            print "stage,units,passed,failed,yield %"
            for (i = 1; i <= n; i++) {
                split(order[i], part, " ")
                units[part[2]]++
                if ((which == "first" ? first[order[i]] : last[order[i]]) == "pass")
                    passed[part[2]]++
            }
            for (stage in units) {
                p = passed[stage] + 0
                printf "%s,%d,%d,%d,%.6g\n", stage, units[stage], p, units[stage] - p,
                       round2(100 * p / units[stage])
            }
        }' | (read -r head && echo "$head" && LC_ALL=C sort)
}

# expect_pareto [STAGE]
expect_pareto() {
    local only=${1:-} serial stage outcome fault effect_stage step name
    local steps measurements
    steps=$(mktemp) measurements=$(mktemp)
    while read -r serial stage outcome fault; do
        [ "$outcome" = fail ] && [ -z "$only" -o "$only" = "$stage" ] || continue
        fault_effects "$fault" >"$measurements.run"
        cut -d' ' -f2 "$measurements.run" | sort -u >>"$steps"
        cut -d' ' -f2,3 "$measurements.run" >>"$measurements"
    done
    echo "kind,step,measurement,failures,share %,cumulative %"
    shares() {
        LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2,2 -k3,3 | awk -v kind="$1" "$round2"'
            { count[NR] = $1; key[NR] = kind == "step" ? $2 "," : $2 "," $3; total += $1 }
            END {
                for (i = 1; i <= NR; i++) {
                    running += count[i]
                    printf "%s,%s,%d,%.6g,%.6g\n", kind, key[i], count[i],
                           round2(100 * count[i] / total), round2(100 * running / total)
                }
            }'
    }
    shares step <"$steps"
    shares measurement <"$measurements"
    rm -f "$steps" "$measurements" "$measurements.run"
}

# Each unit's last verdict at each stage and its number of runs.
expect_units() {
    awk '
        !($1 in seen) { seen[$1] = 1; order[++n] = $1 }
        { verdict[$1 "," $2] = $3; runs[$1]++; if ($2 == "optical") optical = 1 }
        END {
            print "unit,mainboard" (optical ? ",optical" : "") ",runs"
            for (i = 1; i <= n; i++) {
                u = order[i]
                line = u "," verdict[u ",mainboard"]
                if (optical)
                    line = line "," (u ",optical" in verdict ? verdict[u ",optical"] : "-")
                print line "," runs[u]
            }
        }'
}
