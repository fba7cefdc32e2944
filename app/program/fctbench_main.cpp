// fctbench: the program of the instrument, on its own devices.
#include "app/program/program_entry.h"
#include "app/program/stop_signals.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // The shutdown's SIGTERM ends the program cleanly, not in the middle
    // of a write to the module's EEPROM.
    if (WatchStopSignals() != 0)
        puts("fctbench: cannot watch for stop signals");
    const int iStatus = FctbenchMain(argc, argv);
    StopWatchingSignals();
    return iStatus;
}
