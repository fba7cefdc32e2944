/*
 * Builds the trace sample by sample: the dark signal gives the starting level, returned_light the
 * drop at unit gain, and one scale for gain and connector loss multiplies that drop. Indexes shift
 * on the way, as sample 512 of the buffer is trace index 0. A pinned trace leaves early and draws
 * nothing from the noise generator.
 */
#include "sim/optical/pulsed_trace.h"

#include <algorithm>
#include <cmath>

namespace simoptical
{

namespace
{

constexpr float kMetresPerSample = 0.04f;
// A reflection's hump is negligible this many widths from its centre.
constexpr float kReflectionReach = 8.0f;

// Two-way power ratio of a one-way loss in dB.
float RoundTrip(float loss_db)
{
    // A 3 dB loss one way is 6 dB there and back, which leaves 10^-0.6, about a quarter of the
    // power.
    return std::pow(10.0f, -2.0f * loss_db / 10.0f);
}

// The dark level's count, less the pinned returns after the baseline.
void pinned_trace(const std::vector<uint16_t> &returns, float dark_level, uint16_t *samples,
                  unsigned count)
{
    const int dark = static_cast<int>(std::clamp(std::nearbyint(dark_level), 0.0f, 65535.0f));
    for (unsigned k = 0; k < count; k++) {
        // During the baseline this wraps to a huge value, which the test of k below keeps from
        // being used as an index.
        const unsigned index = k - kBaselineSamples;
        const int below = k >= kBaselineSamples && index < returns.size() ? returns[index] : 0;
        // Held at 0, since a negative difference would wrap to a high count in the cast.
        samples[k] = static_cast<uint16_t>(std::max(dark - below, 0));
    }
}

} // namespace

float returned_light(const ModuleParams &params, bool at_1550, float index)
{
    float light = params.near_end * std::exp(-index / params.near_end_decay);
    if (index < params.fibre_end) {
        const float backscatter = at_1550 ? params.backscatter_1550 : params.backscatter_1310;
        const float loss_db_per_km =
            at_1550 ? params.fibre_loss_db_per_km_1550 : params.fibre_loss_db_per_km_1310;
        // Index 25000 is 1 km: at 0.33 dB per km the round trip leaves about 86 % of the
        // backscatter.
        light += backscatter * RoundTrip(loss_db_per_km * index * kMetresPerSample / 1000.0f);
    }
    for (const Reflection &reflection : params.reflections) {
        const float distance = (index - reflection.position) / params.reflection_width;
        if (std::fabs(distance) < kReflectionReach)
            light += reflection.counts * std::exp(-0.5f * distance * distance);
    }
    return light;
}

void pulsed_trace(const ModuleParams &params, const DacCodes &codes, float celsius, bool at_1550,
                  GaussianNoise &noise, uint16_t *samples, unsigned count)
{
    const DarkSignal dark = dark_signal(params, codes, celsius);
    if (!params.pinned_return.empty()) {
        pinned_trace(params.pinned_return, dark.level, samples, count);
        return;
    }
    const float scale = apd_gain(params, codes.apd, celsius) * RoundTrip(params.connector_loss_db);
    for (unsigned k = 0; k < count; k++) {
        float level = dark.level;
        if (k >= kBaselineSamples)
            level -=
                scale * returned_light(params, at_1550, static_cast<float>(k - kBaselineSamples));
        samples[k] = noise.adc_count(level, dark.noise);
    }
}

} // namespace simoptical
