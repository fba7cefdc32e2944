// The models' noise: a seeded generator, so that a run repeats exactly,
// and the ADC that turns a level plus noise into a 16-bit count.
#pragma once

#include <cstdint>
#include <random>

namespace simoptical
{

class GaussianNoise
{
  public:
    explicit GaussianNoise(uint32_t seed) : rng_(seed) {}
    void reseed(uint32_t seed)
    {
        rng_.seed(seed);
        unit_.reset();
    }
    // Normal, zero mean, one sigma.
    float next() { return unit_(rng_); }
    // One ADC count of `level` with `sigma` of noise, clipped to the range.
    uint16_t adc_count(float level, float sigma);

  private:
    std::mt19937 rng_;
    std::normal_distribution<float> unit_{0.0f, 1.0f};
};

} // namespace simoptical
