// The OPM adjust window: the connect button and the four tunings, each run
// by a worker the window waits for, with its result in its own area and
// the record stored in the module.
#include "app/optical/opm_adjust.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/opm_share.h"
#include "gui/drawing_lock.h"
#include "gui/scheduler.h"
#include "platform/sim/sim_platform.h"
#include "tests/windows/optical_harness.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{

using namespace windows_test;

constexpr const char *kEnable = "/app/fct/bitmap/btn_enable.bmp";
constexpr const char *kDisable = "/app/fct/bitmap/btn_disable.bmp";

struct Setting {
    const char *name;
    unsigned button_y; // the button's top; its result area is at 45 + 100 n
    unsigned area_y;
};
const Setting kSettings[4] = {
    {"Apd", 64, 45}, {"Vdd", 124, 145}, {"Att0", 184, 245}, {"Att1", 244, 345}};

// The result lines as the workers word them, from the tuning's results.
std::string Results(const OPM_Value *pResults, int iCount)
{
    std::string text;
    for (int i = 0; i < iCount; i++) {
        char part[40];
        snprintf(part, sizeof(part), "%sAd:%5.1fV reg:0x%04x", i == 0 ? "" : "  ",
                 static_cast<double>(pResults[i].adc), pResults[i].reg);
        text += part;
    }
    return text;
}

std::string ResultLine(int setting)
{
    const OPM_TUNING_RESULT &r = OpmTuningResult;
    char text[80];
    switch (setting) {
    case 0:
        return Results(r.Apd_Result, 5);
    case 1:
        return Results(r.Vdd_Result, 4);
    case 2:
        snprintf(text, sizeof(text), "Ad:%5.1fV reg:0x%x",
                 static_cast<double>(r.Att0_Result[0].adc), r.Att0_Result[0].reg);
        return text;
    default:
        snprintf(text, sizeof(text), "Ad:%5.1fV reg:0x%x    BlackLevel = %d",
                 static_cast<double>(r.Att1_Result[0].adc), r.Att1_Result[0].reg,
                 static_cast<int>(BlackLevelVoltage));
        return text;
    }
}

// The shared fixture state's mutex lives for the whole program: opening
// the window takes it like anyone else and never makes it anew, so a
// thread holding it (the connect toggle, a worker) keeps it.
class OPMAdjustShare : public OpticalTest
{
};

TEST_F(OPMAdjustShare, OpeningTheWindowWaitsForTheSharesMutex)
{
    ASSERT_TRUE(OpenOpticalMenu());
    GUIWINDOW *pMenu = GetCurrWindow();
    MutexLock(&OPMGUIShare.mutex);
    scenario_.Tap(390, 160);
    const auto hold_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    bool opened_while_held = false;
    while (std::chrono::steady_clock::now() < hold_until)
        opened_while_held |= GetCurrWindow() != pMenu;
    MutexUnlock(&OPMGUIShare.mutex);
    EXPECT_FALSE(opened_while_held);
    EXPECT_TRUE(ShowsTitle("OPM Adjust"));
}

class OPMAdjust : public OpticalTest
{
  protected:
    OPMAdjust() : OpticalTest(50.0) {}
    void SetUp() override { ASSERT_TRUE(OpenWindow(1)); }

    void Press(int setting) { scenario_.Tap(652, kSettings[setting].button_y + 26); }
    bool Connect()
    {
        scenario_.Tap(502, 90);
        return InfoLineShows("Connect Success!!!") && AdjustButtons(kEnable);
    }
    bool AdjustButtons(const char *bitmap)
    {
        for (const Setting &s : kSettings)
            if (!Eventually([&] {
                    return scenario_.PictureShownAt(bitmap, 600, s.button_y, 105, 18) &&
                           scenario_.TextShownAt(s.name, 615, s.button_y + 18, kWhite);
                }))
                return false;
        return true;
    }
    // Whether the setting's area shows `text` now.
    bool AreaShown(int setting, const std::string &text) const
    {
        return WrappedShown(text, 10, kSettings[setting].area_y, 390, 90);
    }
    // Waits for the tuning started by a press to end: the other adjust
    // buttons greyed, then all four available again. The worker has been
    // joined then; the results it left are read under the drawing lock,
    // which the window's thread took after the join.
    bool TuningEnded(int setting)
    {
        const Setting &other = kSettings[(setting + 1) % 4];
        return Eventually([&] {
                   return scenario_.PictureShownAt(kDisable, 600, other.button_y, 105, 18);
               }) &&
               Eventually([&] { return AdjustButtons(kEnable); }, 60.0);
    }
    bool ResultShown(int setting)
    {
        std::string expected;
        {
            GUIDrawingLock lock;
            expected = ResultLine(setting);
        }
        return ShowsWrapped(expected, 10, kSettings[setting].area_y, 390, 90);
    }
};

TEST_F(OPMAdjust, UnconnectedTheAdjustButtonsAreGreyedAndDeaf)
{
    EXPECT_TRUE(ShowsTitle("OPM Adjust"));
    EXPECT_TRUE(InfoLineShows("infomation eara!"));
    EXPECT_TRUE(ShowsPicture(kEnable, 450, 64, 105, 18));
    EXPECT_TRUE(ShowsText("Connect", 465, 82));
    EXPECT_TRUE(AdjustButtons(kDisable));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/opm_adjust.png"));
    const auto panel = scenario_.Region(5, 30, 404, 429);
    for (int setting = 0; setting < 4; setting++)
        scenario_.Tap(652, kSettings[setting].button_y + 26);
    // Connect still works, and is handled after the four touches.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(scenario_.Region(5, 30, 404, 429), panel) << "no tuning ran";
    EXPECT_EQ(station().fixture()->received().size(), 3u) << "only the connect frame went out";
}

// Each setting's tuning from its button: its result in its own area, the
// codes in the record, the record in the module's EEPROM and in the EEPROM
// view.
TEST_F(OPMAdjust, EachTuningShowsItsResultAndStoresTheRecord)
{
    ASSERT_TRUE(Connect());
    for (int setting : {2, 3, 1, 0}) {
        SCOPED_TRACE(kSettings[setting].name);
        Press(setting);
        ASSERT_TRUE(TuningEnded(setting));
        ASSERT_TRUE(ResultShown(setting));
    }
    OPM_TUNING Stored = {};
    ASSERT_TRUE(ReadRecord(Stored));
    OPM_TUNING_RESULT r;
    {
        GUIDrawingLock lock;
        r = OpmTuningResult;
    }
    EXPECT_EQ(Stored.iAtt0, r.Att0_Result[0].reg);
    EXPECT_EQ(Stored.iAtt1, r.Att1_Result[0].reg);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Stored.iVddValue[i], r.Vdd_Result[i].reg);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Stored.iApdVoltageSet[i], r.Apd_Result[i].reg);
    EXPECT_TRUE(EepromFileHolds(Stored));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/opm_adjust_done.png"));

    ASSERT_TRUE(Back("OPM  testV20150629"));
    ASSERT_TRUE(OpenFromMenu(5));
    char line[64];
    snprintf(line, sizeof(line), "pOpmTunning->iAtt0=%04x", r.Att0_Result[0].reg);
    EXPECT_TRUE(ShowsText(line, 20, 40, kOrange));
    snprintf(line, sizeof(line), "pOpmTunning->iVdd3 =%04x", r.Vdd_Result[3].reg);
    EXPECT_TRUE(ShowsText(line, 20, 140, kOrange));
    snprintf(line, sizeof(line), "pOpmTunning->iApdVoltageSet4 =%04x", r.Apd_Result[4].reg);
    EXPECT_TRUE(ShowsText(line, 420, 100, kOrange));
}

// While a tuning runs (here slowed to real time to watch its progress) the
// other adjust buttons are greyed and take no touches.
TEST_F(OPMAdjust, ProgressShowsAndTouchesDuringATuningAreIgnored)
{
    ASSERT_TRUE(Connect());
    const auto vdd_area = scenario_.Region(10, 145, 399, 234);
    simplat::set_clock_speed(1.0);
    {
        // Each step's text shows for a second: watched from before the
        // press, none is missed however late a busy host runs this thread.
        simplat::ScreenWatch watch(simplat::clock_page());
        Press(2);
        EXPECT_TRUE(Appears(watch, [&] { return AreaShown(2, "finish fpga init"); }));
        EXPECT_TRUE(Appears(watch, [&] {
            return scenario_.PictureShownAt(kDisable, 600, 124, 105, 18) &&
                   scenario_.PictureShownAt("/app/fct/bitmap/btn_active.bmp", 600, 184, 105, 18);
        }));
        scenario_.Tap(652, 150);
        EXPECT_TRUE(Appears(watch, [&] { return AreaShown(2, "finish FPGA_CTRLOUT_REG"); }));
    }
    simplat::set_clock_speed(50.0);
    ASSERT_TRUE(Eventually([&] { return AdjustButtons(kEnable); }, 60.0));
    ASSERT_TRUE(ResultShown(2));
    EXPECT_EQ(scenario_.Region(10, 145, 399, 234), vdd_area) << "no VDD tuning ran";
}

TEST_F(OPMAdjust, ATuningFailureIsReportedOnTheInfoLine)
{
    ASSERT_TRUE(Connect());
    station().optics().update(
        [](simoptical::ModuleParams &p) { p.stuck_dacs[simoptical::kVddDac] = 0x420; });
    OPM_TUNING Before = {};
    Before.iAtt0 = 0x4c0;
    ASSERT_TRUE(StoreRecord(Before));
    Press(1);
    EXPECT_TRUE(Eventually([&] { return InfoLineShows("Ajust try times out."); }, 60.0));
    EXPECT_TRUE(AdjustButtons(kEnable)) << "the buttons come back";
    OPM_TUNING After = {};
    ASSERT_TRUE(ReadRecord(After));
    EXPECT_EQ(0, memcmp(&Before, &After, sizeof(After))) << "nothing stored";
}

// With the fixture unplugged, every reading of a tuning waits out its
// time-out: the ATT0 tuning would take hours of instrument time. The window
// waits for its worker, so only stopping the tuning lets the program end.
TEST_F(OPMAdjust, TheProgramEndsWhileATuningWaitsForAnUnpluggedFixture)
{
    ASSERT_TRUE(Connect());
    station().fixture()->set_unplugged(true);
    Press(2);
    ASSERT_TRUE(Eventually([&] {
        return scenario_.PictureShownAt(kDisable, 600, kSettings[3].button_y, 105, 18);
    })) << "the tuning runs";
    SetExitFlag(1);
    EXPECT_TRUE(scenario_.ProgramEnded(60.0)) << "the program ends";
    EXPECT_EQ(StopProgram(), 0);
}

// The program's end stops a tuning that would run for a long time (its DAC
// stuck far from every target): the program ends, and from then on neither
// the fixture nor the module hears from the worker.
class OPMAdjustEnd : public OPMAdjust, public ::testing::WithParamInterface<int>
{
};

TEST_P(OPMAdjustEnd, TheProgramsEndStopsTheTuning)
{
    const int setting = GetParam();
    const unsigned dacs[4] = {simoptical::kApdDac, simoptical::kVddDac, simoptical::kAtt0Dac,
                              simoptical::kAtt1Dac};
    station().optics().update(
        [&](simoptical::ModuleParams &p) { p.stuck_dacs[dacs[setting]] = 0; });
    ASSERT_TRUE(Connect());
    const auto commands = [this] {
        return static_cast<uint64_t>(station().fixture()->received().size()) +
               fpga_window_write_count(&station().window());
    };
    // Slow, so that the tuning is still reading when the program ends.
    simplat::set_clock_speed(2.0);
    Press(setting);
    const uint64_t before = station().fixture()->received().size();
    ASSERT_TRUE(Eventually([&] { return station().fixture()->received().size() > before + 50; }))
        << "the tuning reads its test point";
    SetExitFlag(1);
    EXPECT_TRUE(scenario_.ProgramEnded(60.0)) << "the program ends";
    EXPECT_TRUE(QuietFor(commands, 600.0, 50.0));
    EXPECT_EQ(StopProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tunings, OPMAdjustEnd, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kSettings[info.param].name);
                         });

} // namespace
