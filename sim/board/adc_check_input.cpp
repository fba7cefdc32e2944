/*
 * Makes an ADC capture on demand, with the set level and its noise in the reference samples and
 * the idle level elsewhere. A mutex guards both settings, so a capture never mixes two of them.
 */
#include "sim/board/adc_check_input.h"

namespace simboard
{

namespace
{

uint32_t NextRandom(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

void AdcCheckInput::set(uint16_t level, uint16_t noise)
{
    std::lock_guard<std::mutex> lock(mutex_);
    level_ = level;
    noise_ = noise;
}

uint16_t AdcCheckInput::level() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return level_;
}

void AdcCheckInput::fill(uint16_t *samples, unsigned count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With noise 12 the span is 13, so up and down are each 0 to 12 and their difference -12 to
    // 12. The added 1 keeps noise 0 from dividing by zero.
    const uint32_t span = noise_ + 1u;
    // Must not be zero: the xorshift would then return only zeros.
    uint32_t state = 0x2545F491u;
    for (unsigned i = 0; i < count; i++) {
        if (i < kReferenceFrom || i >= kReferenceTo) {
            samples[i] = kIdleLevel;
            continue;
        }
        // The difference of two uniform spreads: a triangle around the level.
        const int64_t up = NextRandom(state) % span;
        const int64_t down = NextRandom(state) % span;
        int64_t value = level_ + up - down;
        if (value < 0)
            value = 0;
        if (value > 0xFFFF)
            value = 0xFFFF;
        samples[i] = static_cast<uint16_t>(value);
    }
}

} // namespace simboard
