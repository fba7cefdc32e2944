// The main board's ADC test input: for the ADC check the FPGA's test
// sequencer switches a reference level the board presents onto its ADC
// for samples 1000 to 1999 of the capture, and only for those: before
// them the sequencer is still settling and after them it has let the
// reference go, and the ADC reads its own idle input, mid-scale (32290
// counts, which the check's scale reads as 0). So a check that averages
// any other samples, by a whole window or by one sample at either end,
// gets another result than the level's. The reference samples are the
// level plus a little noise (a triangular spread of +/- `noise` counts,
// from a fixed seed so that a run repeats). The default level is that of
// a healthy board, whose check result lies well inside its window; a test
// chooses the level to move the result anywhere.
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
    // The samples of a capture that carry the reference, and what the
    // others read.
    static constexpr unsigned kReferenceFrom = 1000, kReferenceTo = 2000;
    static constexpr uint16_t kIdleLevel = 32290;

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
