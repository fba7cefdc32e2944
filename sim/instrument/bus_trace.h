// --trace-bus: both buses of the optical module (EEPROM and temperature
// sensor) recorded as a Value Change Dump file from power-on, stamped in
// simulated time. The text is written in blocks; a power cut writes what
// is left first, so the trace is complete up to the cut.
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

    // Writes what is recorded so far; with the bus held (BusGuard).
    void Flush();

  private:
    static void Emit(void *ctx, const char *text, unsigned length);

    simstation::Station &station_;
    int fd_ = -1;
    std::string pending_;
};

// The trace file of a power-on: `path` itself for the first one, then the
// name with "-N" before its extension ("bus.vcd" -> "bus-1.vcd").
std::string TraceFileOfPowerOn(const std::string &path, unsigned power_on);

} // namespace siminstrument
