// The main board's ADC test input: for the ADC check the FPGA digitises a
// reference level the board presents at its ADC, so every sample of that
// acquisition is the level plus a little noise (a triangular spread of
// +/- `noise` counts, from a fixed seed so that a run repeats). The default
// level is that of a healthy board, whose check result lies well inside its
// window; a test chooses the level to move the result anywhere.
#pragma once

#include "sim/hw/fpga_window.h"

#include <cstdint>
#include <mutex>

namespace simboard
{

class AdcCheckInput
{
  public:
    // (49000 - 32290) / 33245 x 0.5 = 0.251: the middle of the check's window.
    static constexpr uint16_t kHealthyLevel = 49000;
    static constexpr uint16_t kHealthyNoise = 12;

    void set(uint16_t level, uint16_t noise = kHealthyNoise);
    uint16_t level() const;

    // One capture of `count` samples: what the capture hook fills.
    void fill(uint16_t *samples, unsigned count);

  private:
    mutable std::mutex mutex_;
    uint16_t level_ = kHealthyLevel;
    uint16_t noise_ = kHealthyNoise;
};

} // namespace simboard
