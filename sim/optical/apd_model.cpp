/*
 * Turns register codes and a temperature into a gain, then into the dark signal's mean and sigma.
 * module_codes comes first; dark_signal then takes its gain from apd_gain, which places breakdown
 * through breakdown_code. Nothing is kept between calls.
 */
#include "sim/optical/apd_model.h"

#include "sim/hw/fpga_window.h"

#include <cmath>

namespace simoptical
{

namespace
{

uint16_t DacCode(const fpga_window &window, const ModuleParams &params, unsigned index)
{
    // A stuck register wins over whatever the window holds, and its code is returned without the
    // 12-bit mask.
    const auto stuck = params.stuck_dacs.find(index);
    if (stuck != params.stuck_dacs.end())
        return stuck->second;
    return fpga_window_peek(&window, index) & 0xfff;
}

} // namespace

DacCodes module_codes(const fpga_window &window, const ModuleParams &params)
{
    return {DacCode(window, params, kAtt0Dac), DacCode(window, params, kAtt1Dac),
            DacCode(window, params, kVddDac), DacCode(window, params, kApdDac)};
}

float breakdown_code(const ModuleParams &params, float celsius)
{
    return params.breakdown_code_25c + params.breakdown_codes_per_degree * (celsius - 25.0f);
}

float apd_gain(const ModuleParams &params, uint16_t apd_code, float celsius)
{
    const float breakdown_volts = params.apd.at(breakdown_code(params, celsius));
    float volts = params.apd.at(apd_code);
    if (params.light_on_fibre)
        volts = std::fmin(volts, breakdown_volts - params.light_bias_drop_volts);
    // Without forward bias nothing multiplies; leaving here also keeps a negative base out of pow.
    if (volts <= 0.0f)
        return 1.0f;
    if (volts >= breakdown_volts)
        return params.runaway_gain;
    // At half the breakdown voltage with exponent 3 this is 1 / (1 - 0.125), about 1.14.
    const float gain = 1.0f / (1.0f - std::pow(volts / breakdown_volts, params.miller_exponent));
    return std::fmin(gain, params.runaway_gain);
}

DarkSignal dark_signal(const ModuleParams &params, const DacCodes &codes, float celsius)
{
    const float gain = apd_gain(params, codes.apd, celsius);
    // code_for(0) is the balanced code: 10 codes above it lower the level by 250 counts at 25
    // counts per code.
    const float att0_offset = codes.att0 - params.att0.code_for(0.0f);
    const float att1_offset = codes.att1 - params.att1.code_for(0.0f);
    const float level = params.dark_level - params.dark_per_att0_code * att0_offset -
                        params.dark_per_att1_code * att1_offset - params.dark_current * gain;
    const float multiplied =
        params.multiplied_noise * std::pow(gain, params.multiplied_noise_exponent);
    // Independent noises add as squares, so 3 and 4 counts give 5.
    return {level, std::hypot(params.dark_noise, multiplied)};
}

} // namespace simoptical
