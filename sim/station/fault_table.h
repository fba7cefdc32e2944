// The faults the simulator can put into the instrument and the station,
// by name, for --fault and the scripts' fault lines. Some take a number
// ("module-eeprom-stuck-page=12"). Each is switched on and off at any
// moment while the instrument runs.
#pragma once

#include "sim/station/station.h"

#include <string>
#include <vector>

namespace simstation
{

struct FaultName {
    const char *name;
    const char *what;
    // Null for a fault without a number; else it is written NAME=N and
    // this says which N the model has.
    bool (*takes)(unsigned number);
};

// Every fault, in the order --help lists them.
const std::vector<FaultName> &Faults();

// Whether `text` names a fault (with its number when it takes one).
bool KnownFault(const std::string &text);

// Switches the fault on or off; false with `error` filled for an unknown
// fault or one whose model is not in this station (the fixture's faults
// while the serial port is mapped).
bool SwitchFault(simstation::Station &station, const std::string &text, bool on,
                 std::string &error);

} // namespace simstation
