// The whole APD calibration in the simulated instrument, as the APD adjust
// window starts it: the trial search, 20 s and 60 minutes of settling, then
// a breakdown sample at every new degree of a climate-chamber profile
// until 45 samples or 55 degrees, about two hours of the instrument's time,
// at a high clock speed. Reported: wall and simulated time, the speed
// reached, the samples taken, and the stored slope against the model's.
//
// Every pause of the procedures overshoots by the host's timer latency
// (tens to hundreds of microseconds), which the scaled clock multiplies:
// at this speed a search lasts about five minutes of the instrument's time
// instead of two, so the heating leaves fewer new degrees to sample.
#include "app/optical/apd_break.h"
#include "app/optical/apd_calibration.h"
#include "app/optical/opm_init.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/station/station.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// The chamber cools the module from the room to 20 degrees within the
// first 10 minutes and holds it there while the calibration settles, then
// heats at 0.45 degrees a minute.
const std::vector<simoptical::ProfilePoint> kChamber = {
    {0.0, 25.0f}, {10.0, 20.0f}, {64.0, 20.0f}, {64.0 + 40.0 / 0.45, 60.0f}};

// Sends standard output (the calibration's console) to /dev/null while it
// lives.
class QuietConsole
{
  public:
    QuietConsole()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietConsole()
    {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

void BM_ApdCalibration(benchmark::State &state)
{
    const double speed = static_cast<double>(state.range(0));
    // Short sleeps are the calibration's clock: let the kernel end them on
    // time rather than up to 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    for (auto _ : state) {
        simplat::ScopedInstrument instrument(speed);
        simstation::Station station;
        station.optics().set_params(simoptical::random_module(2));
        APD_BREAK_PARA samples = {};
        double wall_s = 0.0;
        double simulated_s = 0.0;
        {
            QuietConsole quiet;
            OPMTestInit();
            station.thermal().set_profile(kChamber);
            pApd_Break_Para = &samples;
            iAPDAdjStopFlag = 1;
            const uint64_t simulated_start = plat_monotonic_us();
            const auto wall_start = std::chrono::steady_clock::now();
            OPMAutoTuning();
            wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start)
                         .count();
            simulated_s = static_cast<double>(plat_monotonic_us() - simulated_start) / 1e6;
            pApd_Break_Para = nullptr;
            plat_close(opticFD);
            opticFD = -1;
        }
        const float model_slope = station.optics().params().breakdown_codes_per_degree;
        const float stored_slope = pOpmTunning->fTempCoefficient[0];
        state.SetIterationTime(wall_s);
        state.counters["wall_s"] = wall_s;
        state.counters["instrument_min"] = simulated_s / 60.0;
        state.counters["speed"] = simulated_s / wall_s;
        state.counters["samples"] = samples.iNum;
        state.counters["last_degrees"] = samples.iNum > 0 ? samples.fTemp[samples.iNum - 1] : 0.0;
        state.counters["slope_model"] = model_slope;
        state.counters["slope_stored"] = stored_slope;
        state.counters["slope_error_pct"] =
            100.0 * std::fabs(stored_slope - model_slope) / model_slope;
    }
}
BENCHMARK(BM_ApdCalibration)->Arg(1500)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
