// The instrument process: the unchanged application with the test
// station's models around it, started (and after a power cut started
// again) by fctbench-sim, which keeps the front panel: it hands over the
// screen's memory and the read ends of the touch and keypad devices, and
// drives the process over a control line (faults, temperature, power cut,
// shutdown).
#pragma once

#include "sim/cli/options.h"

namespace siminstrument
{

// What fctbench-sim hands to the instrument process, by descriptor number.
struct Handover {
    int screen = -1;       // memfd of the panel memory
    int touch = -1;        // read end of the touch panel's records
    int keypad = -1;       // read end of the keypad's words
    int clock = -1;        // memfd of the clock page the panel shares
    int control = -1;      // the control line's socket
    unsigned power_on = 0; // 0 for the first power-on, then 1, 2, ... after each cut
};

// The internal command line of the instrument process; fctbench-sim's own
// options follow it.
constexpr const char *kInstrumentMode = "--instrument-process";

// The instrument process's status when a power cut armed at a bus
// operation ("power-cut-at N") struck: fctbench-sim switches it on again.
constexpr int kPowerFailedStatus = 75;

std::string HandoverArgument(const Handover &handover);
bool ParseHandover(const std::string &text, Handover &handover);

// Runs the instrument until the control line says quit (or is gone): the
// application's status, or 1 with one line on stderr when the instrument
// cannot be built.
int RunInstrument(const simcli::Options &options, const Handover &handover);

} // namespace siminstrument
