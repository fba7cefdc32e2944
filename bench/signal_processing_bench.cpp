// GetSignal's processing of one pulsed trace of 8192 samples (the first
// sample's fix, the rotation, the black level, the logarithmic trace and
// the figure), reported also against one plain pass over the same samples
// (their sum), timed in the same run ("x_plain_pass": how many plain
// passes one processing costs).
#include "app/optical/log_table.h"
#include "app/optical/trace_processing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

// A trace as the receiver delivers it: a dark level near 60000 with noise,
// the returned light pulling it down after the 512 baseline samples.
std::vector<UINT16> PulsedTrace()
{
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<UINT16> samples(OPM_TRACE_SAMPLES);
    for (int i = 0; i < OPM_TRACE_SAMPLES; i++) {
        const float light = i < 512 ? 0.0f : 500.0f * std::exp(-(i - 512) / 4000.0f);
        samples[i] = static_cast<UINT16>(60000.0f - light + noise(rng));
    }
    return samples;
}

// Nanoseconds of one plain pass over the samples, the fastest of a few
// batches.
double PlainPassNanoseconds(const std::vector<UINT16> &samples)
{
    double best = 1e30;
    for (int batch = 0; batch < 5; batch++) {
        constexpr int kPasses = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kPasses; pass++) {
            uint32_t sum = 0;
            for (UINT16 sample : samples)
                sum += sample;
            benchmark::DoNotOptimize(sum);
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double, std::nano> spent =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / kPasses);
    }
    return best;
}

void BM_SignalProcessing(benchmark::State &state)
{
    LogTableCreat();
    const std::vector<UINT16> delivered = PulsedTrace();
    std::vector<UINT16> samples(OPM_TRACE_SAMPLES);
    std::vector<UINT16> trace(OPM_TRACE_SAMPLES);
    std::vector<float> log(OPM_TRACE_SAMPLES);
    SIGNAL_FIGURE figure;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The processing changes the first sample: each pass gets the
        // trace as delivered (a copy, cheap next to the processing).
        std::copy(delivered.begin(), delivered.end(), samples.begin());
        SignalFigure(samples.data(), trace.data(), log.data(), &figure);
        benchmark::DoNotOptimize(figure);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    const double per_iteration = spent.count() / static_cast<double>(state.iterations());
    state.counters["x_plain_pass"] = per_iteration / PlainPassNanoseconds(delivered);
    state.counters["figure"] = figure.fDelta;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * OPM_TRACE_SAMPLES);
}
BENCHMARK(BM_SignalProcessing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
