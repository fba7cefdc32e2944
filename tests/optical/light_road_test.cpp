#include "app/optical/apd_break.h"
#include "app/optical/light_road.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <vector>

namespace
{

constexpr const char *kLightOnFibre =
    "\xbb\xf7\xb4\xa9\xb5\xe7\xd1\xb9\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc\xa3\xac"
    "\xc1\xb4\xc2\xb7\xbf\xc9\xc4\xdc\xd3\xd0\xb9\xe2!!!!!!!!!!!!!\n";
constexpr const char *kNoBreakdown =
    "\xbb\xf7\xb4\xa9\xb5\xe7\xd1\xb9\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc!!!!!!!!!!!!!\n";

// The path check on the module's current fibre, with a record saved on
// the module (the check reloads it).
class PathCheck : public optical_test::StartedModule
{
  protected:
    PathCheck() : StartedModule(5000.0) { SaveOpmTunning(); }

    S32 Check(OTDRWaveLen wave)
    {
        testing::internal::CaptureStdout();
        const S32 result = LightRoadJust(wave);
        check_console = testing::internal::GetCapturedStdout();
        return result;
    }

    bool Printed(const std::string &text) const
    {
        return check_console.find(text) != std::string::npos;
    }

    std::string check_console;
};

TEST_F(PathCheck, GoodFibrePassesAtBothWavelengths)
{
    // A blank record: the dark level is found from ATT0 0x500.
    pOpmTunning->iAtt0 = 0;
    SaveOpmTunning();
    for (OTDRWaveLen wave : {WAVE_LEN_1310, WAVE_LEN_1550}) {
        EXPECT_EQ(Check(wave), 1) << check_console.substr(check_console.rfind("fMean"));
        EXPECT_EQ(iATT0, 0x500u);
        const std::string step2 = "------------------step 2-------------apd = ";
        const size_t at = check_console.find(step2);
        ASSERT_NE(at, std::string::npos);
        const unsigned apd = std::stoul(check_console.substr(at + step2.size()), nullptr, 16);
        EXPECT_EQ(Register(0x0a), apd - 0x40);
        EXPECT_EQ(Register(0x06), wave == WAVE_LEN_1310 ? 0x111 : 0x151);
    }
}

TEST_F(PathCheck, DirtyConnectorIsBad)
{
    optics().update([](simoptical::ModuleParams &p) { p.connector_loss_db = 4.0f; });
    EXPECT_EQ(Check(WAVE_LEN_1310), -1);
    EXPECT_TRUE(Printed("fMean = "));
    EXPECT_EQ(Check(WAVE_LEN_1550), -1);
}

TEST_F(PathCheck, Wavelength1625IsMeasuredAt1550AndNeverGood)
{
    EXPECT_EQ(Check(WAVE_LEN_1625), -1);
    EXPECT_TRUE(Printed("fMean = "));
    EXPECT_EQ(Register(0x06), 0x151);
}

TEST_F(PathCheck, StopBeforeTheStartChangesNothing)
{
    iStopThreadFlag = 0;
    EXPECT_EQ(Check(WAVE_LEN_1310), 0);
    EXPECT_EQ(check_console, "");
}

TEST_F(PathCheck, LightOnTheFibreKeepsTheNoiseLow)
{
    optics().update([](simoptical::ModuleParams &p) { p.light_on_fibre = true; });
    EXPECT_EQ(Check(WAVE_LEN_1310), -2);
    EXPECT_TRUE(Printed(kLightOnFibre));
    EXPECT_EQ(Register(0x0a), 0x800);
}

TEST_F(PathCheck, BreakdownBelowTheSearchsReachIsNotFound)
{
    // The first reading still sees the APD at 0x1b0 and raises the code to
    // 0xa53; the other 199 back off 4 codes each, down to 0x737, still
    // above this module's breakdown.
    optics().update([](simoptical::ModuleParams &p) { p.breakdown_code_25c = 1800.0f; });
    EXPECT_EQ(Check(WAVE_LEN_1310), -8);
    EXPECT_TRUE(Printed("------------------step 2-------------apd = 737-------\n\n"));
    EXPECT_TRUE(Printed(kNoBreakdown));
}

TEST_F(PathCheck, RecordAtt0BeyondTheDarkLevelsRangeEndsAtOnce)
{
    // The dark level is in its window whatever ATT0 is, but 0xf50 is past
    // the range the dark-level step allows.
    optics().update([](simoptical::ModuleParams &p) { p.dark_per_att0_code = 0.0f; });
    pOpmTunning->iAtt0 = 0xf50;
    SaveOpmTunning();
    EXPECT_EQ(Check(WAVE_LEN_1310), -1);
    EXPECT_EQ(Register(0x07), 0xf50);
    EXPECT_TRUE(Printed("GetSignalParameter ERROR! ATT0 = 3920, blacklevel = "));
}

TEST_F(PathCheck, DarkLevelThatNeverLandsInItsWindowIsBad)
{
    optics().update([](simoptical::ModuleParams &p) { p.dark_per_att0_code = 2000.0f; });
    EXPECT_EQ(Check(WAVE_LEN_1310), -1);
    EXPECT_TRUE(Printed(" not within 58000 to 64000 after 400 ATT0 cycles\n"));
}

// The record's ATT0 range (0x101 to 0xfef, else 0x500) and the dark-level
// window (58000 to 64000, both in), each at and just outside its limits,
// on a dark level that ATT0 does not move and that has no noise: a mean in
// the window ends the dark-level step with the code it started from (the
// noiseless search then runs the APD code past its limit: -2); one outside
// walks the code out of its range (-1).
TEST_F(PathCheck, RecordAtt0RangeAndDarkWindowAtTheirLimits)
{
    struct Case {
        unsigned record_att0;
        float dark_mean;
        S32 result;
        U32 att0; // the code the dark-level step ended with
        const char *error;
    };
    const Case cases[] = {
        {0x100, 61000.0f, -2, 0x500, nullptr},
        {0x101, 61000.0f, -2, 0x101, nullptr},
        {0xef0, 61000.0f, -2, 0xef0, nullptr},
        {0xfef, 61000.0f, -1, 0, "GetSignalParameter ERROR! ATT0 = 4079, blacklevel = 61000\n"},
        {0xff0, 61000.0f, -2, 0x500, nullptr},
        {0x500, 64000.0f, -2, 0x500, nullptr},
        {0x500, 64001.0f, -1, 0, "GetSignalParameter ERROR! ATT0 = 3850, blacklevel = 64001\n"},
        {0x500, 58000.0f, -2, 0x500, nullptr},
        {0x500, 57999.0f, -1, 0, "GetSignalParameter ERROR! ATT0 = 10, blacklevel = 57999\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.record_att0 << std::dec << " " << c.dark_mean);
        optics().update(
            [&](simoptical::ModuleParams &p) { simoptical::hold_dark_level(p, c.dark_mean); });
        pOpmTunning->iAtt0 = c.record_att0;
        SaveOpmTunning();
        iATT0 = 0;
        EXPECT_EQ(Check(WAVE_LEN_1310), c.result);
        EXPECT_EQ(iATT0, c.att0);
        if (c.error) {
            EXPECT_TRUE(Printed(c.error)) << check_console.substr(0, 300);
        }
    }
}

// The good thresholds, 6.0 at 1310 nm and 5.0 at 1550 nm, each reached
// when met: exactly on the threshold, 0.00005 above it and 0.00005 below,
// on a pinned trace. The figure is the mean of 5 log10(d + 1) over the 40
// samples from 300 on, d counts below the black level, less the largest
// of the baseline (0, the baseline being noiseless): 9 counts give 5.0,
// 999 give 15.0, and one 998 or 1000 in place of a 999 moves the mean by
// 5 log10(999/1000) / 40.
TEST_F(PathCheck, GoodThresholdsAtTheirLimits)
{
    struct Case {
        OTDRWaveLen wave;
        int nines; // samples 9 counts below; then four 999 below (the last nudged), the rest 0
        int nudge;
        S32 result;
    };
    const Case cases[] = {
        {WAVE_LEN_1310, 36, 0, 1}, {WAVE_LEN_1310, 36, 1, 1}, {WAVE_LEN_1310, 36, -1, -1},
        {WAVE_LEN_1550, 28, 0, 1}, {WAVE_LEN_1550, 28, 1, 1}, {WAVE_LEN_1550, 28, -1, -1},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> returns(340, 0);
        std::fill_n(returns.begin() + 300, c.nines, 9);
        std::fill_n(returns.begin() + 300 + c.nines, 4, 999);
        returns[300 + c.nines + 3] = static_cast<uint16_t>(999 + c.nudge);
        const double figure =
            (c.nines * 5.0 + 3 * 15.0 + 5.0 * std::log10(1000.0 + c.nudge)) / 40.0;
        SCOPED_TRACE(::testing::Message() << (c.wave == WAVE_LEN_1310 ? "1310" : "1550")
                                          << " nm, figure " << std::setprecision(8) << figure);
        optics().update([&](simoptical::ModuleParams &p) { p.pinned_return = returns; });
        EXPECT_EQ(Check(c.wave), c.result);
        EXPECT_NEAR(fLastPathFigure, figure, 2e-6);
        if (c.nudge == 0) {
            EXPECT_EQ(fLastPathFigure, c.wave == WAVE_LEN_1310 ? 6.0f : 5.0f);
        }
    }
}

TEST_F(PathCheck, SilentFpgaIsBad)
{
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_DONE);
    EXPECT_EQ(Check(WAVE_LEN_1310), -1);
    EXPECT_TRUE(Printed("without 0x20 after 2000 ms"));
}

} // namespace
