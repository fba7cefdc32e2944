// fctbench-sim: the station's application in a simulated instrument. The
// program runs twice over: as the front panel (window or headless run,
// scripts, screenshots), and, started by it, as the instrument process
// that runs the application among the hardware models, so that a power cut
// can end the instrument at once and start it afresh.
#include "sim/cli/options.h"
#include "sim/instrument/instrument_process.h"
#include "sim/simulator.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool instrument = argc >= 3 && strcmp(argv[1], siminstrument::kInstrumentMode) == 0;
    const int skipped = instrument ? 2 : 0;
    simcli::Options options;
    std::string error;
    switch (simcli::ParseOptions(argc - skipped, argv + skipped, options, error)) {
    case simcli::Parsed::Help:
        fputs(simcli::Usage("fctbench-sim").c_str(), stdout);
        return 0;
    case simcli::Parsed::Refused:
        fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
        return 2;
    case simcli::Parsed::Run:
        break;
    }
    if (instrument) {
        siminstrument::Handover handover;
        if (!siminstrument::ParseHandover(argv[2], handover)) {
            fprintf(stderr, "fctbench-sim: %s: not a handover of the front panel\n", argv[2]);
            return 2;
        }
        return siminstrument::RunInstrument(options, handover);
    }
    return simulator::RunSimulator(options, std::vector<std::string>(argv + 1, argv + argc));
}
