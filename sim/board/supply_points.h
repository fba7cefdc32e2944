// The main board's test points as the fixture measures them with
// GET_ZHIJU_ADC_VALUE: each supply through its divider, so a healthy
// supply reads close to 1 V, inside every limit of the voltage check. A
// test or the simulator can move any point to any value: the fixture passes
// the float on bit for bit, so a point can sit exactly on a limit. A point
// whose reading fails is the fixture's fault (FixtureBoard::set_channel_fault).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace simboard
{

class SupplyPoints
{
  public:
    SupplyPoints();

    // False for a channel that is not a main-board test point.
    bool read(uint8_t channel, float &volts) const;
    void set(uint8_t channel, float volts);

  private:
    mutable std::mutex mutex_;
    std::map<uint8_t, float> volts_;
};

} // namespace simboard
