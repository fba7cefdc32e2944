// A station whose optical module has been started as the program starts
// it (OPMTestInit, console captured), at a chosen clock speed. It puts
// back the process-wide state of the optical services when it goes: the
// tuning record, the tuning results, the run flags, the counters and the
// ATT0 of the dark statistics.
#pragma once

#include "app/optical/opm_adjust.h"
#include "include/opm_tuning.h"
#include "platform/sim/sim_platform.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace optical_test
{

class StartedModule : public ::testing::Test
{
  protected:
    explicit StartedModule(double clock_speed = 1000.0);
    ~StartedModule() override;

    static void CloseModule();
    uint16_t Register(unsigned index) { return fpga_window_peek(&station->window(), index); }
    simoptical::OpticalModule &optics() { return station->optics(); }
    // Opens the fixture port and shakes hands, at a clock slow enough for
    // the fixture's real-time answers.
    void ConnectFixture(double clock_speed = 50.0);
    // The record as stored in the module's EEPROM, read through the driver.
    OPM_TUNING StoredRecord();
    // A directory below the instrument root (the USB stick, the SD card).
    void MakeDirectory(const char *instrument_path);

    simplat::ScopedInstrument instrument;
    const OPM_TUNING defaults;
    const OPM_TUNING_RESULT default_results;
    std::unique_ptr<simstation::Station> station;
    S32 start_result;
    std::string console;
};

// The latest `count` register writes of the FPGA window, oldest first, as
// (index, value).
std::vector<std::pair<unsigned, unsigned>> LatestWrites(const fpga_window &window, unsigned count);

} // namespace optical_test
