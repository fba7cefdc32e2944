/*
 * Backs tests that run the whole bench program against a simulated station and steer it by touch.
 * StartProgram, Back and OpenMainBoardWindow pass an action and the expected title to Navigate,
 * which succeeds once another window is current and shows that title. Taps go through Touch, which
 * first waits until the point accepts them. Destroying the fixture stops the program before its
 * port and shared connection flag are reset.
 */
#include "tests/shell/program_harness.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include "app/optical/fixture_link.h"
#include "app/shell/program_entry.h"
#include "app/optical/opm_share.h"
#include "gui/window.h"

namespace shell_test
{

ProgramTest::ProgramTest(double speed) : scenario_(speed, scenario::Scenario::WithStation{}) {}

::testing::AssertionResult ProgramTest::QuietFor(const std::function<uint64_t()> &count,
                                                 double instrument_seconds, double speed)
{
    constexpr double kRealSeconds = 0.6;
    // For 60 instrument seconds the clock runs at 60 / 0.6 = 100 times real speed, so a long
    // silence is checked in about 0.6 s.
    const double fast_speed = instrument_seconds / kRealSeconds;
    simplat::set_clock_speed(fast_speed);
    const uint64_t before = count();
    const uint64_t from_us = plat_monotonic_us();
    const auto stretch_us = static_cast<uint64_t>(instrument_seconds * 1e6);
    const bool waited = Eventually([&] { return plat_monotonic_us() - from_us > stretch_us; });
    const uint64_t after = count();
    // The caller's speed comes back before either failure return, so no outcome leaves the clock
    // fast.
    simplat::set_clock_speed(speed);
    if (!waited)
        return ::testing::AssertionFailure() << instrument_seconds << " s never passed";
    if (after != before)
        return ::testing::AssertionFailure()
               << after - before << " more in " << instrument_seconds << " s of the instrument";
    return ::testing::AssertionSuccess();
}

ProgramTest::~ProgramTest()
{
    scenario_.StopProgram();
    FixtureClosePort();
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usIsConnect = 0;
    MutexUnlock(&OPMGUIShare.mutex);
}

bool ProgramTest::StartProgram()
{
    return Navigate([this] { scenario_.StartProgram([] { return FctbenchMain(0, nullptr); }); },
                    "MainBoard  testV20150629");
}

void ProgramTest::Touch(unsigned x, unsigned y)
{
    EXPECT_TRUE(Eventually([x, y] { return scenario::Scenario::TouchLayerAt(x, y) == 0; }))
        << "the screen does not take touches at " << x << ", " << y;
    scenario_.Tap(x, y);
}

bool ProgramTest::Navigate(const std::function<void()> &action, const std::string &title)
{
    // Read before the action runs, since a quick switch could otherwise make the new window look
    // like the old one.
    GUIWINDOW *pFrom = GetCurrWindow();
    action();
    // The scheduler makes a window current once its Paint is over.
    return Eventually([pFrom] { return GetCurrWindow() != nullptr && GetCurrWindow() != pFrom; }) &&
           ShowsTitle(title);
}

bool ProgramTest::Back(const std::string &title)
{
    return Navigate([this] { Touch(680, 465); }, title);
}

bool ProgramTest::OpenMainBoardWindow()
{
    return Navigate([this] { Touch(240, 210); }, "Mainboard FCT") &&
           ShowsText("K750 Mainboard FCT !", 20, 458);
}

} // namespace shell_test
