#include "app/optical/fiber_peaks.h"
#include "app/optical/numeric.h"
#include "app/optical/trace_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// A logarithmic trace as the fibre-length check sees it: backscatter and
// noise between 6 and 9 (so a maximum of the noise never passes the shape
// test), quiet first samples, and reflections: a pulse of `counts` ADC
// counts spread over the receiver's response (one sigma 6 samples).
class PeakTrace
{
  public:
    PeakTrace() : log_(OPM_TRACE_SAMPLES)
    {
        uint32_t state = 12345;
        for (float &value : log_) {
            state = state * 1103515245u + 12345u;
            value = 6.0f + 3.0f * static_cast<float>((state >> 16) & 0x7fff) / 32767.0f;
        }
        for (int i = 0; i < 10; i++)
            log_[i] = 1.0f;
    }

    PeakTrace &Reflection(int position, float counts)
    {
        for (int i = position - 40; i <= position + 40; i++) {
            if (i < 0 || i >= OPM_TRACE_SAMPLES)
                continue;
            const float offset = static_cast<float>(i - position) / 6.0f;
            const float hump = 5.0f * std::log10(counts * std::exp(-0.5f * offset * offset) + 1.0f);
            log_[i] = std::fmax(log_[i], hump);
        }
        return *this;
    }

    // The five searches, sorted as the check sorts them.
    std::vector<int> Positions() const
    {
        std::vector<float> work = log_;
        int positions[FIBER_PEAKS];
        FindReflectionPeaks(log_.data(), work.data(), positions);
        bubble_sort(positions, FIBER_PEAKS);
        return std::vector<int>(positions, positions + FIBER_PEAKS);
    }

    S32 Offset() const
    {
        const std::vector<int> positions = Positions();
        return OffsetFromPeaks(positions.data());
    }

  private:
    std::vector<float> log_;
};

TEST(ReflectionPeaks, FiveMetreFibreGivesItsStartBeforeTheFirstPeak)
{
    PeakTrace trace;
    trace.Reflection(960, 20000.0f).Reflection(1085, 15000.0f);
    EXPECT_EQ(trace.Positions(), (std::vector<int>{0, 0, 0, 960, 1085}));
    EXPECT_EQ(trace.Offset(), 938);
}

TEST(ReflectionPeaks, PairsAreAtMost137SamplesApart)
{
    struct Case {
        int second;
        S32 offset;
    };
    for (const Case &c : {Case{960 + 137, 938}, Case{960 + 138, 0}}) {
        PeakTrace trace;
        trace.Reflection(960, 20000.0f).Reflection(c.second, 15000.0f);
        EXPECT_EQ(trace.Offset(), c.offset) << "second peak at " << c.second;
    }
}

TEST(ReflectionPeaks, RejectedCandidatesLeaveNoPosition)
{
    PeakTrace trace;
    EXPECT_EQ(trace.Positions(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(trace.Offset(), 0);
}

TEST(ReflectionPeaks, LargestPeakBelowIndex62IsFoundEveryTime)
{
    PeakTrace trace;
    trace.Reflection(40, 30000.0f).Reflection(960, 20000.0f);
    EXPECT_EQ(trace.Positions(), (std::vector<int>{40, 40, 40, 40, 40}));
    // A pair 0 apart: the offset is 40 - 22, below what a check accepts.
    EXPECT_EQ(trace.Offset(), 18);
}

TEST(ReflectionPeaks, PeakAtTheEndOfTheTraceIsJudgedOnWhatTheTraceHolds)
{
    PeakTrace trace;
    trace.Reflection(OPM_TRACE_SAMPLES - 2, 20000.0f);
    const std::vector<int> positions = trace.Positions();
    EXPECT_EQ(positions.back(), OPM_TRACE_SAMPLES - 2);
    EXPECT_EQ(positions[0], 0);
}

} // namespace
