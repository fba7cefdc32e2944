/*
 * Each public method takes the one mutex and then works on the shared make-up or noise generator.
 * A capture goes by its input and the window's registers to the stimulus, a pulsed trace or plain
 * dark samples, and fills the caller's buffer. Because test points and captures draw from the same
 * generator, their order decides which noise each one gets.
 */
#include "sim/optical/optical_module.h"

#include "sim/optical/apd_model.h"
#include "sim/optical/pulsed_trace.h"
#include "sim/optical/test_points.h"

#include <algorithm>

namespace simoptical
{

OpticalModule::OpticalModule(uint32_t noise_seed) : noise_(noise_seed) {}

ModuleParams OpticalModule::params() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
}

void OpticalModule::set_params(const ModuleParams &params)
{
    std::lock_guard<std::mutex> lock(mutex_);
    params_ = params;
}

// `change` runs with the lock held and the mutex is not recursive, so it must not call this
// object's methods.
void OpticalModule::update(const std::function<void(ModuleParams &)> &change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    change(params_);
}

void OpticalModule::seed_noise(uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    noise_.reseed(seed);
}

bool OpticalModule::read_test_point(const fpga_window &window, uint8_t channel, float &volts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The qualified name reaches the free function, not this method. A refused channel returns
    // before any noise is drawn, so it leaves the generator's sequence as it was.
    if (!simoptical::read_test_point(params_, module_codes(window, params_), channel, volts))
        return false;
    if (test_point_follows_dac(channel))
        volts += params_.test_point_noise_volts * noise_.next();
    return true;
}

void OpticalModule::capture(ReceiverInput input, const fpga_window &window,
                            const Stimulus &stimulus, float celsius, uint16_t *samples,
                            unsigned count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    switch (input) {
    case ReceiverInput::MainBoardAdcCheck:
        // Not the module's signal: the station serves it from the board.
        std::fill_n(samples, count, 0);
        return;
    case ReceiverInput::ChannelStimulus:
        capture_stimulus(window, stimulus, samples, count);
        return;
    case ReceiverInput::Apd:
        break;
    }
    const DacCodes codes = module_codes(window, params_);
    if (laser_fires(window)) {
        pulsed_trace(params_, codes, celsius, laser_at_1550(window), noise_, samples, count);
        return;
    }
    // Level and noise are worked out once, from the codes read above; each sample then draws its
    // own noise.
    const DarkSignal dark = dark_signal(params_, codes, celsius);
    for (unsigned k = 0; k < count; k++)
        samples[k] = noise_.adc_count(dark.level, dark.noise);
}

// Caller holds the lock.
void OpticalModule::capture_stimulus(const fpga_window &window, const Stimulus &stimulus,
                                     uint16_t *samples, unsigned count)
{
    const int channel = selected_channel(window);
    const bool dead = std::find(params_.dead_channels.begin(), params_.dead_channels.end(),
                                channel) != params_.dead_channels.end();
    float level = params_.channel_idle;
    // selected_channel gives 0 when the bits select nothing; without the first test a stimulus
    // channel of 0 would match it.
    if (channel != 0 && channel == stimulus.channel && !dead)
        level = stimulus.high ? params_.stimulus_high : params_.stimulus_low;
    for (unsigned k = 0; k < count; k++)
        samples[k] = noise_.adc_count(level, params_.stimulus_noise);
}

} // namespace simoptical
