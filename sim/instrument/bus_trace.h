// --trace-bus: both buses of the optical module (EEPROM and temperature
// sensor) recorded as a Value Change Dump file from power-on, stamped in
// simulated time. Each line goes to the file as it is made, so a power cut
// leaves the trace complete up to the cut.
#pragma once

#include "sim/station/station.h"

#include <string>

namespace siminstrument
{

class BusTrace
{
  public:
    // Throws std::runtime_error when the file cannot be created.
    BusTrace(simstation::Station &station, const std::string &path);
    ~BusTrace();
    BusTrace(const BusTrace &) = delete;
    BusTrace &operator=(const BusTrace &) = delete;

  private:
    static void Emit(void *ctx, const char *text, unsigned length);

    simstation::Station &station_;
    int fd_ = -1;
};

// The trace file of a power-on: `path` itself for the first one, then the
// name with "-N" before its extension ("bus.vcd" -> "bus-1.vcd").
std::string TraceFileOfPowerOn(const std::string &path, unsigned power_on);

} // namespace siminstrument
