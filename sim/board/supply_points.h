// The main board's test points as the fixture measures them with
// GET_ZHIJU_ADC_VALUE: each supply through its divider, so a healthy
// supply reads close to 1 V, inside every limit of the voltage check. A
// test or the simulator can move any point to any value: the fixture passes
// the float on bit for bit, so a point can sit exactly on a limit. A point
// whose reading fails is the fixture's fault (FixtureBoard::set_channel_fault).
//
// What the fixture measures also depends on the FPGA's control register
// (0x30000002, register 1), as on the board: its bit 1 is the shutdown
// input of the two analogue rails measured last, 5 V_A at TP36 (channel
// 24) and 3.3 V_A at TP68 (channel 26). While the bit is set both rails
// are off and their points read 0 V, whatever level is set for them; the
// voltage check clears the bit (with bit 0, the visible light, which draws
// on no measured rail) before it measures them. So a check that clears
// the bits too late, or not at all, fails those points. The register
// comes up with the bit clear; the optical procedures leave it set.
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
    // What the fixture measures with the control register at `ctrlout`.
    bool measure(uint8_t channel, uint16_t ctrlout, float &volts) const;

    static constexpr uint16_t kAnalogueRailsOff = 0x0002;

  private:
    mutable std::mutex mutex_;
    std::map<uint8_t, float> volts_;
};

} // namespace simboard
