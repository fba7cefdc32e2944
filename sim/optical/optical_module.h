// The simulated optical module behind the FPGA: its test points as the
// fixture reads them and what its ADC captures, both computed from the
// FPGA's registers, the module's make-up (ModuleParams, with its faults)
// and the temperature. The make-up is plain state a test or the simulator
// sets; the noise comes from a seeded generator so that runs repeat.
// Called from the driver's and the fixture's threads, so every access
// holds the model's lock.
#pragma once

#include "sim/optical/gaussian_noise.h"
#include "sim/optical/module_params.h"
#include "sim/optical/receiver_input.h"

#include <cstdint>
#include <functional>
#include <mutex>

struct fpga_window;

namespace simoptical
{

// The fixture's stimulus outputs: level and the channel its multiplexer
// feeds.
struct Stimulus {
    bool high;
    int channel;
};

class OpticalModule
{
  public:
    explicit OpticalModule(uint32_t noise_seed = 1);

    ModuleParams params() const;
    void set_params(const ModuleParams &params);
    // Changes the make-up in place, under the lock.
    void update(const std::function<void(ModuleParams &)> &change);
    void seed_noise(uint32_t seed);

    // A test point in volts with the fixture's reading noise; false for a
    // channel that is not one of the module's.
    bool read_test_point(const fpga_window &window, uint8_t channel, float &volts);

    // One capture of `count` samples from `input` (see receiver_input).
    void capture(ReceiverInput input, const fpga_window &window, const Stimulus &stimulus,
                 float celsius, uint16_t *samples, unsigned count);

  private:
    void capture_stimulus(const fpga_window &window, const Stimulus &stimulus, uint16_t *samples,
                          unsigned count);

    mutable std::mutex mutex_;
    ModuleParams params_;
    GaussianNoise noise_;
};

} // namespace simoptical
