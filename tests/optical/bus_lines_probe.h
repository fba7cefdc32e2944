// Stands in for the devices on register 1's bus lines until their models
// are on this branch: remembers every value the window passes on, and can
// hold SDA lines low as an answering device would.
#pragma once

#include "sim/hw/bus_lines.h"

#include <vector>

struct bus_lines {
    std::vector<uint16_t> written;
    uint16_t held_low = 0; // SDA bits the devices drive low
};
