#include "sim/optical/module_params.h"

#include <random>

namespace simoptical
{

namespace
{

// The module's own launch fibre puts its front connector 960 samples
// (38.4 m) after the pulse.
constexpr float kFrontConnector = 960.0f;
// 5 m at 0.04 m per sample.
constexpr float kFiveMetres = 125.0f;
// A physical-contact connector mated to a good fibre reflects little; an
// open port or a cleaved end reflects about 4 % of the pulse.
constexpr float kMatedReflection = 600.0f;
constexpr float kOpenReflection = 6000.0f;
constexpr float kBeyondTheTrace = 1.0e6f;

// Moves a DAC stage's line by a gain error and an offset in volts.
void Spread(DacLine &line, float gain, float offset_volts)
{
    line.volts0 = line.volts0 * gain + offset_volts;
    line.volts1 = line.volts1 * gain + offset_volts;
}

} // namespace

ModuleParams random_module(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(rng);
    };
    ModuleParams params;
    Spread(params.vdd, uniform(0.99f, 1.01f), uniform(-0.01f, 0.01f));
    Spread(params.apd, uniform(0.99f, 1.01f), uniform(-0.01f, 0.01f));
    const float att0_balance = params.att0.code0 + uniform(-24.0f, 24.0f);
    const float att1_balance = params.att1.code0 + uniform(-24.0f, 24.0f);
    params.att0 = {att0_balance, 0.0f, att0_balance + 1.0f, 0.0005f};
    params.att1 = {att1_balance, 0.0f, att1_balance + 1.0f, 0.0005f};
    params.dark_level += uniform(-1500.0f, 1500.0f);
    params.breakdown_code_25c = uniform(2500.0f, 2900.0f);
    params.breakdown_codes_per_degree = uniform(11.0f, 19.0f);
    return params;
}

void plug_long_fibre(ModuleParams &params)
{
    params.reflections = {{kFrontConnector, kMatedReflection}};
    params.fibre_end = kBeyondTheTrace;
}

void plug_five_metre_fibre(ModuleParams &params)
{
    params.reflections = {{kFrontConnector, kOpenReflection},
                          {kFrontConnector + kFiveMetres, kOpenReflection}};
    params.fibre_end = kFrontConnector + kFiveMetres;
}

void unplug_fibre(ModuleParams &params)
{
    params.reflections = {{kFrontConnector, kOpenReflection}};
    params.fibre_end = kFrontConnector;
}

void hold_dark_level(ModuleParams &params, float level)
{
    params.dark_level = level;
    params.dark_per_att0_code = 0.0f;
    params.dark_per_att1_code = 0.0f;
    params.dark_current = 0.0f;
    params.dark_noise = 0.0f;
    params.multiplied_noise = 0.0f;
}

} // namespace simoptical
