// What must hold before the instrument is switched on, checked at once so
// that a bad path or a damaged file is named in one line before anything
// runs, never found in the middle of a scenario or silently replaced.
#pragma once

#include "sim/cli/options.h"

#include <string>

namespace simcli
{

// The places fctbench-sim writes to and the devices it maps, before the
// root is made: 0, or the exit status with `error` naming the argument
// (2: an option the rules refuse, a trace inside the instrument root; 1:
// a place or device that cannot be used).
int CheckOutputs(const Options &options, std::string &error);

// The instrument's files below the root that is set up: its EEPROM images
// and bitstreams are the user's data, kept only whole and of their size,
// and no link below the root leads out of it. 0, or 1 with `error` naming
// the file.
int CheckInstrumentFiles(std::string &error);

} // namespace simcli
