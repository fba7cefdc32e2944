// How long a touch takes from the record written to the touch device to
// the handler the window registered for the touched component, at clock
// speed 1: the readers' and threads' polls bound it.
#include "app/shell/window_pattern.h"
#include "sim/scenario/scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

GUIPICTURE *g_pButton;
std::atomic<Clock::rep> g_HandledAt{0};
std::atomic<bool> g_Released{false};

int OnPress(void *, int, void *, int)
{
    g_HandledAt.store(Clock::now().time_since_epoch().count());
    return 0;
}

int OnRelease(void *, int, void *, int)
{
    g_Released.store(true);
    return 0;
}

int Init(void *pWndObj)
{
    g_pButton = CreatePicture(100, 100, 200, 100, nullptr);
    AddWindowComponents(static_cast<GUIWINDOW *>(pWndObj), {g_pButton});
    LoginHandlers({{GUIMSG_COMP_DOWN, g_pButton, OnPress}, {GUIMSG_COMP_UP, g_pButton, OnRelease}});
    return 0;
}

int Exit(void *pWndObj)
{
    ReleaseWindowComponents(static_cast<GUIWINDOW *>(pWndObj));
    DestroyPicture(&g_pButton);
    return 0;
}

int Nothing(void *)
{
    return 0;
}

void BM_TouchToHandler(benchmark::State &state)
{
    scenario::Scenario scenario(1.0);
    GUIWINDOW *pWnd = CreateWindow(0, 0, 800, 480, Init, Exit, Nothing, nullptr, nullptr);
    if (!scenario.Start(pWnd) || !scenario::Scenario::WaitForWindow(pWnd)) {
        state.SkipWithError("the GUI runtime did not start");
        return;
    }
    std::vector<double> latencies_ms;
    for (auto _ : state) {
        g_HandledAt.store(0);
        g_Released.store(false);
        const Clock::time_point written = Clock::now();
        scenario.Tap(150, 150);
        // Each tap starts once the last one is over, as an operator's would.
        if (!scenario::WaitUntil([] { return g_HandledAt.load() != 0 && g_Released.load(); })) {
            state.SkipWithError("a tap was not handled");
            return;
        }
        const Clock::time_point handled{Clock::duration(g_HandledAt.load())};
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(handled - written).count());
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
    state.counters["worst_ms"] = latencies_ms.back();
    state.counters["taps"] = static_cast<double>(latencies_ms.size());
}
BENCHMARK(BM_TouchToHandler)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
