#include "app/optical/apd_break.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "sim/optical/apd_model.h"
#include "tests/optical/shown_texts.h"
#include "tests/optical/started_module.h"
#include "sim/scenario/wait_until.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

using optical_test::texts_in;
using optical_test::Window;

class BreakdownSearch : public optical_test::StartedModule
{
  protected:
    BreakdownSearch() : StartedModule(5000.0) { iATT0 = pOpmTunning->iAtt0; }

    // One search at a constant temperature, console captured.
    int Search(float celsius)
    {
        station->thermal().set_constant(celsius);
        testing::internal::CaptureStdout();
        const int result = GetBreakVoltage(&samples);
        search_console = testing::internal::GetCapturedStdout();
        return result;
    }

    float BreakdownCode(float celsius)
    {
        return simoptical::breakdown_code(optics().params(), celsius);
    }

    APD_BREAK_PARA samples = {};
    std::string search_console;
};

TEST_F(BreakdownSearch, FindsTheBreakdownCodeAndKeepsSamplesInTemperatureOrder)
{
    MakeDirectory("/mnt/sdcard");
    for (float celsius : {40.0f, 25.0f, 35.0f, 10.0f, 50.0f}) {
        ASSERT_EQ(Search(celsius), 0) << search_console;
        EXPECT_NE(search_console.find("GetBreakVoltage Success!"), std::string::npos);
        EXPECT_EQ(Register(0x0a), 0x800);
    }
    ASSERT_EQ(samples.iNum, 5);
    const float order[] = {10.0f, 25.0f, 35.0f, 40.0f, 50.0f};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(samples.fTemp[i], order[i]);
        // The onset of breakdown lies a few codes below it; a last reading
        // just short of the onset's noise takes one more step of 16.
        EXPECT_LE(samples.iVolt[i], BreakdownCode(order[i]) + 16.0f) << order[i] << " degrees";
        EXPECT_GE(samples.iVolt[i], BreakdownCode(order[i]) - 8.0f) << order[i] << " degrees";
    }
    // At 25 degrees the search starts at 0x600 + 125.
    EXPECT_EQ(texts_in(Window::ApdAdjustInfo2).size(), 5u);
    char first[64];
    snprintf(first, sizeof(first), "01: ApdBreakVoltage = 0x%x ,fTempValue = 40.000000",
             samples.iVolt[3]);
    EXPECT_EQ(texts_in(Window::ApdAdjustInfo2).front(), first);
    std::ifstream log(simplat::host_path("/mnt/sdcard/fct_log.txt"));
    std::ostringstream text;
    text << log.rdbuf();
    char last[80];
    snprintf(last, sizeof(last),
             "-------------\n05: ApdBreakVoltage = 0x%x ,fTempValue = 50.000000\n",
             samples.iVolt[4]);
    EXPECT_EQ(text.str().substr(text.str().size() - strlen(last)), last);
}

TEST_F(BreakdownSearch, StartsFiveCodesHigherPerDegree)
{
    ASSERT_EQ(Search(25.0f), 0);
    EXPECT_NE(search_console.find("Apd: 67d , mean: "), std::string::npos);
    EXPECT_NE(search_console.find("temp = 25.000000, mean = "), std::string::npos);
}

TEST_F(BreakdownSearch, LightOnTheFibreRunsTheCodePastItsLimit)
{
    optics().update([](simoptical::ModuleParams &p) { p.light_on_fibre = true; });
    EXPECT_EQ(Search(25.0f), -1);
    EXPECT_EQ(samples.iNum, 0);
    EXPECT_EQ(Register(0x0a), 0x800);
    EXPECT_NE(search_console.find("Apd: f1d , mean: "), std::string::npos);
}

TEST_F(BreakdownSearch, DarkLevelThatNeverLandsInItsWindowEndsTheSearch)
{
    // One 10-code step of ATT0 moves the level by 20000 counts, across the
    // whole window.
    optics().update([](simoptical::ModuleParams &p) { p.dark_per_att0_code = 2000.0f; });
    EXPECT_EQ(Search(25.0f), -1);
    EXPECT_EQ(samples.iNum, 0);
    EXPECT_NE(search_console.find("GetBreakVoltage: dark level "), std::string::npos);
    EXPECT_NE(search_console.find(" not within 58000 to 63000 after 400 ATT0 cycles\n"),
              std::string::npos);
}

// The dark-level window (58000 to 63000, both in) at, just inside and
// just outside each limit, on a noiseless dark level that ATT0 does not
// move: a level in the window keeps ATT0 where it was after one reading;
// one above walks it up to its top, 0xff0, one below down to 0x10. (The
// noiseless APD search then runs the code past its limit: -1.)
TEST_F(BreakdownSearch, DarkWindowAtItsLimits)
{
    struct Case {
        float dark_mean;
        U32 att0; // the code the search went on with
    };
    const Case cases[] = {{57999.0f, 0x10},  {58000.0f, 0x500}, {58001.0f, 0x500},
                          {62999.0f, 0x500}, {63000.0f, 0x500}, {63001.0f, 0xff0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dark_mean);
        optics().update(
            [&](simoptical::ModuleParams &p) { simoptical::hold_dark_level(p, c.dark_mean); });
        iATT0 = 0x500;
        EXPECT_EQ(Search(25.0f), -1);
        EXPECT_EQ(iATT0, c.att0);
        size_t readings = 0;
        for (size_t at = search_console.find("iATT0 = "); at != std::string::npos;
             at = search_console.find("iATT0 = ", at + 1))
            readings++;
        if (c.att0 == 0x500) {
            EXPECT_EQ(readings, 1u);
        }
    }
}

TEST_F(BreakdownSearch, StopInTheApdPhaseLeavesTheCodeAtRest)
{
    station->thermal().set_constant(25.0f);
    bool bShown = false;
    std::thread stopper([&bShown] {
        bShown = scenario::WaitUntil([] { return texts_in(Window::ApdAdjust).size() >= 4; }, 60.0,
                                     std::chrono::microseconds(200));
        iAPDAdjStopFlag = 0;
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetBreakVoltage(&samples), -1);
    testing::internal::GetCapturedStdout();
    stopper.join();
    ASSERT_TRUE(bShown) << "the search shows its steps";
    EXPECT_EQ(samples.iNum, 0);
    EXPECT_EQ(Register(0x0a), 0x800);
}

TEST_F(BreakdownSearch, FullRecordTakesNoMoreSamples)
{
    samples.iNum = APD_BREAK_SAMPLES;
    EXPECT_EQ(Search(25.0f), -1);
    EXPECT_EQ(search_console, "GetBreakVoltage: no room for sample 51\n");
}

} // namespace
