# One unit's visit to the station as a scenario script (sourced by
# run_shift.sh): the operator scans the serial, tests the main board with
# Auto, and, when it passed, the optical stage: OPM FCT (voltage, signal
# chain, EEPROM), the APD and VDD tunings, the optical check at 1310 and
# 1550 nm. A stage is left after the first check that fails, and each
# verdict is checked in the status bar before the next stage starts, so
# that its run has ended on the card.

# The main board: connect, Auto, disconnect (the optical windows connect
# anew), back to the main menu. Auto's summary says whether the supplies
# passed.
mainboard_stage() {
    local voltage=$1 verdict=$2
    cat <<EOF
tap 240 210
wait-text "K750 Mainboard FCT !" 20 458
tap 487 90
wait-text "Connect success!!!" 20 458 60000
tap 727 421
wait-text "SDcard Check OK!" 300000
expect-text "Voltage Check $voltage!"
tap 487 90
wait-text "Connect fail!!!" 20 458 60000
tap 680 466
wait-text "Welcome to K750_FCT !" 20 458
wait-text "$verdict" 60000
EOF
}

# The text the signal chain ends with, for the unit's fault.
signal_chain_end() {
    case $1 in
    dac-stuck-att0) echo 'Adjust Att0 fail!!! Signal chain test failure!!!" 25 45' ;;
    receiver-channel-dead=6307) echo '6307channel: fail!!!" 25 225' ;;
    *) echo '6307channel: success!!!" 25 225' ;;
    esac
}

optical_stage() {
    local fault=$1 verdict=$2
    cat <<EOF
tap 540 210
wait-text "APD_Adjust"
tap 190 160
wait-text "OPM FCT"
tap 502 61
wait-text "Connect Success!!!" 20 458 60000
tap 652 61
wait-text "TP17:" 60000
wait-pixel 690 121 #295D9C 60000
tap 652 121
wait-text "$(signal_chain_end "$fault") 300000
EOF
    if [ "$(fault_effects "$fault" | awk 'NR == 1 { print $2 }')" != opm.signal_chain ]; then
        # The EEPROM check after the signal chain, as the window's buttons
        # go: right after the main board's Auto it fails unless the signal
        # chain has loaded the FPGA anew. Each tuning's first result shows
        # in its area; the button turns blue again once the record is
        # stored.
        cat <<EOF
wait-pixel 690 181 #295D9C 60000
tap 652 181
wait-text "Eeprom Check OK!" 60000
tap 680 466
wait-text "APD_Adjust"
tap 390 160
wait-text "OPM Adjust"
tap 652 90
wait-text "Ad:" 10 45 120000
wait-pixel 690 150 #295D9C 60000
tap 652 150
wait-text "Ad:" 10 145 120000
wait-pixel 690 210 #295D9C 60000
tap 680 466
wait-text "APD_Adjust"
tap 590 160
wait-text "Please plug in 1KM - 2KM optical fiber before adju" 10 45
tap 552 90
wait-text "check over!!!" 300000
tap 680 466
wait-text "APD_Adjust"
EOF
    else
        cat <<EOF
tap 680 466
wait-text "APD_Adjust"
EOF
    fi
    cat <<EOF
tap 680 466
wait-text "Connect Success !" 20 458
wait-text "$verdict" 60000
EOF
}

# unit_scenario SERIAL FAULT REPAIRED: the whole visit, as plan_runs has it.
unit_scenario() {
    local serial=$1 fault=$2 repaired=$3 stage
    stage=$(fault_stage "$fault")
    cat <<EOF
# $serial: fault $fault, repaired $repaired
wait-text "Welcome to K750_FCT !" 20 458
scan "$serial"
wait-text "$serial" 44 7
EOF
    if [ "$stage" = mainboard ]; then
        mainboard_stage ERROR FAIL
        if [ "$repaired" != yes ]; then
            echo quit
            return
        fi
        echo "fault $fault off"
    fi
    mainboard_stage OK PASS
    if [ "$stage" = optical ]; then
        optical_stage "$fault" FAIL
    else
        optical_stage - PASS
    fi
    echo quit
}
