// A fresh instrument with a fixture board on a real pseudo-terminal, opened
// by the link as "/dev/ttyS0", whose readings a test chooses. Leaves the
// port closed and the fixture disconnected when it goes.
#pragma once

#include "platform/sim/sim_platform.h"
#include "sim/fixture/fixture_board.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace optical_test
{

class FixtureHarness : public ::testing::Test
{
  protected:
    // Fast enough that a 5 s wait costs 100 ms, slow enough that a loaded
    // machine still answers well inside it.
    static constexpr double kFastClock = 50.0;

    explicit FixtureHarness(double clock_speed = kFastClock);
    ~FixtureHarness() override;

    simfixture::FixtureBoard &board() { return *board_; }
    // What the fixture measures on `channel`, for every read command.
    void set_point(uint8_t channel, float volts);
    void set_pulse(simfixture::PulseReading pulse);
    void unplug_port();

  private:
    bool read_point(uint8_t channel, float &volts);

    simplat::ScopedInstrument instrument_;
    std::mutex mutex_;
    std::map<uint8_t, float> points_;
    simfixture::PulseReading pulse_ = {0.0f, 0};
    std::unique_ptr<simfixture::FixtureBoard> board_;
};

// The bytes of one frame as the station sends it.
std::vector<uint8_t> Frame(std::initializer_list<uint8_t> payload);

} // namespace optical_test
