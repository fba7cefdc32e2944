// The optical check window: the path check at both wavelengths and the
// fibre-length deviation, each in its own result area.
#include "app/optical/run_flags.h"
#include "gui/scheduler.h"
#include "platform/sim/sim_platform.h"
#include "tests/windows/optical_harness.h"

#include <functional>

namespace
{

using namespace windows_test;

// Both buttons of this window carry this bitmap at rest and still take touches: the tests press
// them while it shows and expect it back after a check.
constexpr const char *kDisable = "/app/fct/bitmap/btn_disable.bmp";
constexpr const char *kActive = "/app/fct/bitmap/btn_active.bmp";

class OptCheck : public OpticalTest
{
  protected:
    OptCheck() : OpticalTest(200.0) {}
    void SetUp() override { ASSERT_TRUE(OpenWindow(2)); }
    // The stop case below leaves this flag at 0. Setting it back to 1 here also covers a test that
    // an ASSERT cut short, so a later check doesn't start out stopped.
    void TearDown() override { iStopThreadFlag = 1; }

    // Upper and Lower wait for a text with the default bound; results that take longer go through
    // Eventually with a bound of their own.
    bool Upper(const std::string &text) { return ShowsWrapped(text, 10, 45, 390, 90); }
    bool Lower(const std::string &text) { return ShowsWrapped(text, 10, 245, 390, 90); }
    void Module(const std::function<void(simoptical::ModuleParams &)> &change)
    {
        station().optics().update(change);
    }
};

TEST_F(OptCheck, ShowsBothAreasWithTheirPlugInInstructions)
{
    EXPECT_TRUE(ShowsTitle("OPM Adjust"));
    EXPECT_TRUE(InfoLineShows("infomation eara!"));
    EXPECT_TRUE(ShowsPicture(kDisable, 500, 64, 105, 18));
    EXPECT_TRUE(ShowsText("Opt check", 518, 82));
    EXPECT_TRUE(ShowsPicture(kDisable, 500, 224, 105, 18));
    EXPECT_TRUE(ShowsText("Dev adjust", 518, 242));
    EXPECT_TRUE(Upper("Please plug in 1KM - 2KM optical fiber before adjust"));
    EXPECT_TRUE(Lower("Please plug in 5 m optical fiber before adjust"));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/optcheck.png"));
}

// The verdict at each wavelength as the module makes it: good, bad (a
// dirty connector), light on the fibre, no breakdown within reach, and a
// stop (the tuning workers' run flag cleared, which no window does).
TEST_F(OptCheck, PathCheckTextsAtBothWavelengths)
{
    struct Case {
        const char *what;
        std::function<void(simoptical::ModuleParams &)> module;
        bool stopped;
        const char *v1310, *v1550;
    } cases[] = {
        {"good", [](simoptical::ModuleParams &) {}, false, "1310 Optical check good",
         "1550 Optical check good"},
        {"bad", [](simoptical::ModuleParams &p) { p.connector_loss_db = 4.0f; }, false,
         "1310 Optical check bad", "1550 Optical check bad"},
        {"light", [](simoptical::ModuleParams &p) { p.light_on_fibre = true; }, false,
         "1310 Optical check failed: light on fiber?",
         "1550 Optical check failed: light on fiber?"},
        {"no breakdown", [](simoptical::ModuleParams &p) { p.breakdown_code_25c = 1800.0f; }, false,
         "1310 Optical check failed: no breakdown found",
         "1550 Optical check failed: no breakdown found"},
        {"stop", [](simoptical::ModuleParams &) {}, true, "1310 Optical check stop",
         "1550 Optical check stop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round and put back at its end, so that one case's change, such as the
        // 4 dB connector loss, can't colour the next verdict.
        const simoptical::ModuleParams healthy = station().optics().params();
        Module(c.module);
        // 1 lets the check run, 0 stops it; set before the press so that it holds from the check's
        // start.
        iStopThreadFlag = c.stopped ? 0 : 1;
        // Press and release are kept apart so that the start text and the active bitmap can be
        // read while the finger is still down.
        scenario_.Press(552, 90);
        EXPECT_TRUE(Upper("Optical check start,please wait......")) << "shown on the press";
        EXPECT_TRUE(ShowsPicture(kActive, 500, 64, 105, 18));
        scenario_.Release();
        // Both verdicts and the closing words stand in one text, five spaces between the parts.
        // Waiting for all of it also means the module's healthy values return only after the check
        // is over.
        EXPECT_TRUE(Eventually(
            [&] {
                return WrappedShown(std::string(c.v1310) + "     " + c.v1550 + "     check over!!!",
                                    10, 45, 390, 90);
            },
            60.0));
        EXPECT_TRUE(ShowsPicture(kDisable, 500, 64, 105, 18));
        EXPECT_TRUE(Lower("Please plug in 5 m optical fiber before adjust")) << "untouched";
        station().optics().set_params(healthy);
    }
}

TEST_F(OptCheck, BetweenTheWavelengthsTheUpperAreaSaysSoAndTheButtonsAreDeaf)
{
    Module([](simoptical::ModuleParams &p) { p.breakdown_code_25c = 1800.0f; });
    // The 1550 nm search takes seconds at this speed: time to watch.
    simplat::set_clock_speed(20.0);
    scenario_.Tap(552, 90);
    // This interim text places the next tap between the two verdicts. If it is missed the test
    // ends here, since a tap outside the check would prove nothing.
    ASSERT_TRUE(Upper("1310 Optical check failed: no breakdown found, checking 1550"));
    scenario_.Tap(552, 250);
    ASSERT_TRUE(Eventually(
        [&] {
            return WrappedShown("1310 Optical check failed: no breakdown found     1550 Optical "
                                "check failed: no breakdown found     check over!!!",
                                10, 45, 390, 90);
        },
        60.0));
    // Had the touch been taken, the deviation's start text would have replaced these instructions.
    EXPECT_TRUE(Lower("Please plug in 5 m optical fiber before adjust"))
        << "the touch on Dev adjust during the check was dropped";
}

// The program's end stops a path check that would run for minutes (its
// dark level never lands in its window): the program ends, and the module
// hears nothing more from it.
TEST_F(OptCheck, TheProgramsEndStopsThePathCheck)
{
    Module([](simoptical::ModuleParams &p) { p.dark_per_att0_code = 2000.0f; });
    const auto writes = [this] {
        return static_cast<uint64_t>(fpga_window_write_count(&station().window()));
    };
    simplat::set_clock_speed(2.0);
    scenario_.Tap(552, 90);
    const uint64_t before = writes();
    // More than 20 further writes show the check at work before the exit flag goes up; without
    // them the silence afterwards would say nothing about stopping it.
    ASSERT_TRUE(Eventually([&] { return writes() > before + 20; })) << "the check runs";
    SetExitFlag(1);
    EXPECT_TRUE(scenario_.ProgramEnded(60.0)) << "the program ends";
    EXPECT_TRUE(QuietFor(writes, 600.0, 200.0));
    EXPECT_EQ(StopProgram(), 0);
}

TEST_F(OptCheck, DeviationAdjustment)
{
    Module(simoptical::plug_five_metre_fibre);
    scenario_.Press(552, 250);
    EXPECT_TRUE(Lower("Deviation adjust start,please wait......"));
    scenario_.Release();
    EXPECT_TRUE(Eventually(
        [&] { return WrappedShown("offset = 938 Adjust Success", 10, 245, 390, 90); }, 30.0));
    // Zeroed first, so 938 can come only from the read: a result that is shown but not stored
    // fails here.
    OPM_TUNING Stored = {};
    ASSERT_TRUE(ReadRecord(Stored));
    EXPECT_EQ(Stored.OffsetPoint, 938);

    // A second run in the same window: the error must replace the earlier success text. The record
    // is not read again, so what a failed run stores is left open.
    Module(simoptical::unplug_fibre);
    scenario_.Tap(552, 250);
    EXPECT_TRUE(Eventually(
        [&] { return WrappedShown("offset = 0 Adjust Error", 10, 245, 390, 90); }, 30.0));
    EXPECT_TRUE(Upper("Please plug in 1KM - 2KM optical fiber before adjust")) << "untouched";
}

} // namespace
