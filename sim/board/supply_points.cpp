/*
 * Holds a table from fixture channel to voltage. read returns the stored value, while measure puts
 * the effect of the control register on top of it without changing the table.
 */
#include "sim/board/supply_points.h"

namespace simboard
{

namespace
{
// The fixture's channels of the analogue rails that bit 1 shuts down.
constexpr uint8_t kTp36Channel = 24, kTp68Channel = 26;
} // namespace

// Channel codes 12 to 35 of the fixture; values of a healthy board.
SupplyPoints::SupplyPoints()
    : volts_{
          {12, 1.071f}, {13, 1.022f}, {14, 1.054f}, {15, 1.003f}, {16, 1.036f}, {17, 1.034f},
          {18, 1.002f}, {19, 1.012f}, {20, 1.051f}, {21, 1.037f}, {22, 1.056f}, {23, 1.031f},
          {24, 1.038f}, {25, 1.029f}, {26, 1.041f}, {27, 1.027f}, {28, 1.039f}, {29, 1.018f},
          {30, 1.021f}, {31, 1.016f}, {32, 1.019f}, {33, 0.0f},   {34, 1.024f}, {35, 1.033f},
      }
{
}

bool SupplyPoints::read(uint8_t channel, float &volts) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volts_.find(channel);
    // An unknown channel leaves the caller's volts unchanged.
    if (it == volts_.end())
        return false;
    volts = it->second;
    return true;
}

bool SupplyPoints::measure(uint8_t channel, uint16_t ctrlout, float &volts) const
{
    // read takes and releases the mutex itself, so measure must not hold it here.
    if (!read(channel, volts))
        return false;
    const bool analogue_rail = channel == kTp36Channel || channel == kTp68Channel;
    // With ctrlout 0x0003 channel 24 reads 0 V and channel 25 keeps its 1.029 V. The stored level
    // returns once the bit is clear.
    if (analogue_rail && (ctrlout & kAnalogueRailsOff) != 0)
        volts = 0.0f;
    return true;
}

void SupplyPoints::set(uint8_t channel, float volts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    volts_[channel] = volts;
}

} // namespace simboard
