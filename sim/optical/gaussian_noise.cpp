/*
 * Draws one normal value per sample, then rounds and clips before the narrowing cast.
 */
#include "sim/optical/gaussian_noise.h"

#include <cmath>

namespace simoptical
{

uint16_t GaussianNoise::adc_count(float level, float sigma)
{
    const float count = std::nearbyint(level + sigma * next());
    // The negated test also sends NaN to 0.
    if (!(count > 0.0f))
        return 0;
    return count >= 65535.0f ? 65535 : static_cast<uint16_t>(count);
}

} // namespace simoptical
