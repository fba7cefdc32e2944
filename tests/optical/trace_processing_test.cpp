/*
 * Follows made-up samples through the steps that turn a delivered trace into a signal figure:
 * RotateTrace reorders, LogTrace converts counts to a logarithmic level, and SignalFigure yields
 * the black level and the figures from raw samples. The inputs are chosen so that the results can
 * be worked out by hand.
 */
#include "app/optical/log_table.h"
#include "app/optical/trace_processing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class TraceProcessing : public ::testing::Test
{
  protected:
    // The tests compare against LogSigTable and use it through LogTrace, so it is filled first.
    TraceProcessing() { LogTableCreat(); }
    std::vector<UINT16> samples = std::vector<UINT16>(OPM_TRACE_SAMPLES);
    std::vector<UINT16> trace = std::vector<UINT16>(OPM_TRACE_SAMPLES);
    std::vector<float> log = std::vector<float>(OPM_TRACE_SAMPLES);
};

TEST_F(TraceProcessing, BaselineMovesToTheEndAndTheFirstSampleIsReplaced)
{
    // Each value is its own index, so a result tells where it came from: trace[0] is 512 because
    // the first 512 samples moved to the end, from 8192 - 512 = 7680 on.
    for (int i = 0; i < OPM_TRACE_SAMPLES; i++)
        samples[i] = static_cast<UINT16>(i);
    samples[1] = 7;
    samples[2] = 10;
    RotateTrace(samples.data(), trace.data());
    EXPECT_EQ(trace[0], 512);
    EXPECT_EQ(trace[7679], 8191);
    EXPECT_EQ(trace[7680], 8); // the half of 7 + 10, truncated
    EXPECT_EQ(trace[7681], 7);
    EXPECT_EQ(trace[8191], 511);
}

TEST_F(TraceProcessing, NineCountsEitherSideOfTheBlackLevelGiveFive)
{
    // The table is entered at the distance plus one: 9 counts use entry 10, and 5 log10(10) = 5.
    trace.assign(OPM_TRACE_SAMPLES, 50000);
    trace[1] = 50000 - 9;
    trace[2] = 50000 + 9;
    trace[3] = 0;     // 50000 below: within the table
    trace[4] = 65535; // 15535 above
    LogTrace(trace.data(), 50000, false, log.data());
    EXPECT_EQ(log[0], 0.0f);
    EXPECT_FLOAT_EQ(log[1], 5.0f);
    EXPECT_FLOAT_EQ(log[2], 5.0f);
    EXPECT_FLOAT_EQ(log[3], LogSigTable[50001]);
    EXPECT_FLOAT_EQ(log[4], LogSigTable[15536]);
    // The fibre-length check keeps the side: above the black level is
    // negative.
    LogTrace(trace.data(), 50000, true, log.data());
    EXPECT_FLOAT_EQ(log[1], 5.0f);
    EXPECT_FLOAT_EQ(log[2], -5.0f);
    EXPECT_FLOAT_EQ(log[4], -LogSigTable[15536]);
}

TEST_F(TraceProcessing, FigureIsTheSignalOverTheBaselinesLargestExcursion)
{
    // Baseline (delivered first) at 60000 with one sample 99 counts off;
    // the trace 999 counts below it from index 300 to 339.
    samples.assign(OPM_TRACE_SAMPLES, 60000);
    samples[100] = 60099;
    for (int i = 300; i < 340; i++)
        samples[512 + i] = 60000 - 999;
    SIGNAL_FIGURE figure;
    // The delta is mean less maximum: 15 - 10 = 5.
    SignalFigure(samples.data(), trace.data(), log.data(), &figure);
    EXPECT_EQ(figure.iBlackLevel, 60000);
    EXPECT_FLOAT_EQ(figure.fMax, 10.0f);  // 5 log10(100)
    EXPECT_FLOAT_EQ(figure.fMean, 15.0f); // 5 log10(1000)
    EXPECT_FLOAT_EQ(figure.fDelta, 5.0f);
}

} // namespace
