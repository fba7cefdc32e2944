// The tuning record an instrument root's module EEPROM holds, as the next
// power-on's driver reads it.
#pragma once

#include "include/opm_tuning.h"

#include <string>

namespace e2etest
{

// Loads mod_lightio against `<root>/sim/opm_eeprom.bin` and reads the
// record through "/dev/optic0"; false with `error` filled when the driver
// does not load or the read fails.
bool ReadStoredRecord(const std::string &root, OPM_TUNING &record, std::string &error);

} // namespace e2etest
