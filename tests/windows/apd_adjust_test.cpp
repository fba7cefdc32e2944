// The APD adjust window: the breakdown calibration runs beside the window
// on a fast climate-chamber profile, plots its samples, and ends on Stop,
// on leaving the window, or by itself.
#include "app/optical/apd_break.h"
#include "app/optical/fct_log.h"
#include "platform/platform.h"
#include "gui/drawing_lock.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/fpga_window.h"
#include "tests/windows/optical_harness.h"

#include <fstream>
#include <sstream>

namespace
{

using namespace windows_test;

constexpr const char *kEnable = "/app/fct/bitmap/btn_enable.bmp";
constexpr const char *kDisable = "/app/fct/bitmap/btn_disable.bmp";
constexpr double kSpeed = 50.0;
// The calibration lets the module settle for an hour before it samples:
// that hour runs at this speed.
constexpr double kSettleSpeed = 3000.0;
constexpr uint64_t kSettledUs = 3480ull * 1000000ull; // 58 minutes
constexpr double kSampleSpeed = 1000.0;

class APDAdjust : public OpticalTest
{
  protected:
    // No register write over two minutes of the instrument's time: a
    // calibration that still ran would read the sensor, through register
    // 1, every few seconds.
    ::testing::AssertionResult ModuleLeftAlone()
    {
        return QuietFor([this] { return RegisterWrites(); }, 120.0, kSpeed);
    }

    APDAdjust() : OpticalTest(kSpeed) {}
    void SetUp() override
    {
        // 25 degrees through the trial search and the hour of settling,
        // then the chamber climbs a degree in 20 minutes, about as long as
        // a breakdown search takes: each search finds a new temperature.
        station().thermal().set_profile({{0.0, 25.0f}, {64.0, 25.0f}, {664.0, 55.0f}});
        ASSERT_TRUE(OpenWindow(4));
    }

    bool DataArea(const std::string &text) { return ShowsWrapped(text, 45, 320, 330, 110); }
    bool InfoArea(const std::string &text) { return ShowsWrapped(text, 385, 320, 285, 110); }
    bool E2promButton(const char *bitmap, bool label)
    {
        return Eventually([&] {
            return scenario_.PictureShownAt(bitmap, 690, 215, 105, 9) &&
                   scenario_.TextCentredIn("E2PROM", 695, 224, 95, kWhite) == label;
        });
    }
    bool NoE2promButton()
    {
        return !scenario_.PictureShownAt(kEnable, 690, 215, 105, 9) &&
               !scenario_.PictureShownAt(kDisable, 690, 215, 105, 9);
    }
    // Start, then the calibration through its hour of settling until it
    // has taken `samples` samples, as its info area reports them.
    bool CalibrateUntil(int samples)
    {
        scenario_.Tap(742, 121);
        simplat::set_clock_speed(kSampleSpeed);
        if (!SettlingShown())
            return false;
        const uint64_t settle_us = plat_monotonic_us();
        simplat::set_clock_speed(kSettleSpeed);
        const bool settled =
            Eventually([&] { return plat_monotonic_us() - settle_us >= kSettledUs; }, 30.0);
        // The searches compute as much as they wait: slower, so that the
        // computing does not take many minutes of the instrument's time.
        simplat::set_clock_speed(kSampleSpeed);
        const bool sampled = settled && Eventually([&] { return SamplesReported(samples); }, 60.0);
        simplat::set_clock_speed(kSpeed);
        return sampled;
    }
    // The hour of settling counts its minutes in the info area.
    bool SettlingShown()
    {
        return Eventually([&] {
            return !scenario_.FindText("DelayTime = 60 min,", kWhite, 385, 320, 669, 320).empty();
        });
    }
    // The info area names the latest sample, then the count while the
    // calibration waits for the next temperature.
    bool SamplesReported(int samples) const
    {
        for (int n = samples; n < 10; n++) {
            const std::string sample = "0" + std::to_string(n) + ": ApdBreakVoltage";
            const std::string count = "TunNum = " + std::to_string(n) + ",";
            for (const std::string &text : {sample, count})
                if (!scenario_.FindText(text, kWhite, 385, 320, 669, 320).empty())
                    return true;
        }
        return false;
    }
    // The calibration's samples, once its worker has ended: the window's
    // thread joined it before drawing under the drawing lock.
    static APD_BREAK_PARA Samples()
    {
        GUIDrawingLock lock;
        return *pApd_Break_Para;
    }
    // Every sample of the record plotted as a white 3 x 3 block where the
    // axes put it (0 to 80 degrees, 2000 to 4000).
    bool SamplesPlotted(const APD_BREAK_PARA &record)
    {
        std::string error;
        const auto trace = simscreen::ReadBmpPixels(
            simplat::host_path("/app/fct/bitmap/bg_main_trace.bmp"), error);
        if (!trace || record.iNum < 1)
            return false;
        for (int i = 0; i < record.iNum; i++) {
            const int x = static_cast<int>(record.fTemp[i] / 80.0f * 629.0f + 43.0f);
            const int y = 281 - static_cast<int>((record.iVolt[i] - 2000.0f) / 2000.0f * 225.0f);
            if (trace->at(static_cast<unsigned>(x - 40), static_cast<unsigned>(y - 55)) == kWhite)
                return false; // the background alone would pass
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (scenario_.Pixel(static_cast<unsigned>(x + dx),
                                        static_cast<unsigned>(y + dy)) != kWhite)
                        return false;
        }
        return true;
    }
    unsigned long RegisterWrites() { return fpga_window_write_count(&station().window()); }
    std::string Log() const
    {
        std::ifstream file(simplat::host_path(FCT_LOG_PATH));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(APDAdjust, FirstVisitShowsTheEmptyTraceAndNoE2promButton)
{
    EXPECT_TRUE(ShowsTitle("APD Adjust"));
    EXPECT_TRUE(ShowsWrapped("Trace :", 40, 35, 50, 20)) << "as much as its label holds";
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bg_main_trace.bmp", 40, 55, 635, 230));
    for (const auto &[text, y] :
         {std::pair<const char *, unsigned>{"4000", 45}, {"3000", 160}, {"2000", 270}})
        EXPECT_TRUE(Eventually([&, text = text, y = y] {
            return scenario_.FindText(text, kOrange, 0, y, 39, y).size() == 1;
        })) << "right-aligned left of the trace: "
            << text;
    for (const auto &[text, x] : {std::pair<const char *, unsigned>{"0", 40},
                                  {"20", 195},
                                  {"40", 350},
                                  {"60", 505},
                                  {"80 C", 660}})
        EXPECT_TRUE(ShowsText(text, x, 285, kOrange)) << text;
    EXPECT_TRUE(DataArea("data area"));
    EXPECT_TRUE(InfoArea("info area"));
    EXPECT_TRUE(ButtonShows(690, 95, kEnable, "Start", 695));
    EXPECT_TRUE(ButtonShows(690, 155, kEnable, "Stop", 695));
    EXPECT_TRUE(NoE2promButton());
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/apd_adjust.png"));
    // Stop without a calibration only answers the touch.
    scenario_.Tap(742, 181);
    EXPECT_TRUE(ButtonShows(690, 155, kEnable, "Stop", 695));
    EXPECT_TRUE(NoE2promButton());
}

// The samples are plotted as they come; Stop ends the calibration within a
// second of the instrument's time and offers the E2PROM button, which
// leads to the EEPROM view, whose back button leads to the optical menu.
TEST_F(APDAdjust, CalibrationPlotsItsSamplesAndStopEndsIt)
{
    ASSERT_TRUE(CalibrateUntil(2));
    EXPECT_TRUE(E2promButton(kDisable, false)) << "greyed while calibrating";
    // Slow, so that the touch's way to the window takes little of the
    // instrument's time (half a second of it is a second of a busy host's).
    simplat::set_clock_speed(0.5);
    const uint64_t stop_us = plat_monotonic_us();
    scenario_.Tap(742, 181);
    ASSERT_TRUE(E2promButton(kEnable, true));
    EXPECT_LT(plat_monotonic_us() - stop_us, 1500000u)
        << "a second for the worker, the rest for the touch's way to the window";
    simplat::set_clock_speed(kSpeed);
    EXPECT_TRUE(ModuleLeftAlone());
    const APD_BREAK_PARA record = Samples();
    EXPECT_GE(record.iNum, 2);
    EXPECT_TRUE(SamplesPlotted(record));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/apd_adjust_trace.png"));

    ASSERT_TRUE(Navigate([this] { scenario_.Tap(742, 241); }, "E2PROM"));
    ASSERT_TRUE(Back("OPM  testV20150629"));
}

// Leaving the window ends the calibration; the next visit shows its
// samples again.
TEST_F(APDAdjust, LeavingEndsTheWorkerAndTheNextVisitRedrawsThePoints)
{
    ASSERT_TRUE(CalibrateUntil(2));
    ASSERT_TRUE(Back("OPM  testV20150629"));
    EXPECT_TRUE(ModuleLeftAlone());

    const APD_BREAK_PARA record = Samples();
    EXPECT_GE(record.iNum, 2);
    ASSERT_TRUE(OpenFromMenu(4));
    EXPECT_TRUE(Eventually([&] { return SamplesPlotted(record); }));
}

// One calibration at a time: a second Start while one runs is ignored.
TEST_F(APDAdjust, ASecondStartIsIgnored)
{
    scenario_.Tap(742, 121);
    simplat::set_clock_speed(kSampleSpeed);
    ASSERT_TRUE(SettlingShown());
    scenario_.Tap(742, 121);
    ASSERT_TRUE(ButtonShows(690, 95, kEnable, "Start", 695));
    scenario_.Tap(742, 181);
    ASSERT_TRUE(E2promButton(kEnable, true));
    const std::string log = Log();
    size_t starts = 0;
    for (size_t at = log.find("start apd tuning"); at != std::string::npos;
         at = log.find("start apd tuning", at + 1))
        starts++;
    EXPECT_EQ(starts, 1u) << log;
}

} // namespace
