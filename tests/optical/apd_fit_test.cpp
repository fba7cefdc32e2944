/*
 * Feeds made-up sample records to the line fit and checks the slope k, the intercept b, the shown
 * verdict and the tuning record in memory and in storage. The intercept, the code at 0 degrees, is
 * turned into a breakdown code by BreakCodeFromFit, and the voltage set points are fixed distances
 * below it. Storing and success are separate outcomes: a fit can be saved and still be reported as
 * failed, so the tests check both.
 */
#include "app/optical/apd_fit.h"
#include "app/optical/opm_tuning_io.h"
#include "tests/optical/shown_texts.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using optical_test::texts_in;
using optical_test::Window;

// Samples on the line code = k x T + b, one a degree from 20 degrees, with
// `offsets` added to the first samples' codes.
APD_BREAK_PARA Aligned(int count, float k, float b, std::vector<int> offsets = {})
{
    // The codes are rounded to whole numbers, so the fit returns k and b exactly only for lines
    // that meet whole codes, such as 15 x 20 + 2300 = 2600.
    APD_BREAK_PARA p = {};
    for (int i = 0; i < count; i++) {
        p.fTemp[i] = 20.0f + i;
        p.iVolt[i] = static_cast<U16>(std::lround(k * p.fTemp[i] + b));
        if (i < static_cast<int>(offsets.size()))
            p.iVolt[i] = static_cast<U16>(p.iVolt[i] + offsets[i]);
    }
    p.iNum = count;
    return p;
}

class Fit : public optical_test::StartedModule
{
  protected:
    // The fit, console captured; returns the APD window's info-area text.
    std::string Coefficient(APD_BREAK_PARA p)
    {
        // Old texts are cleared first, so the last text shown belongs to this fit; an empty string
        // means that none was shown. The record comes in by value, so whatever the fit does to it
        // leaves the caller's samples alone.
        optical_test::clear_shown_texts();
        testing::internal::CaptureStdout();
        GetApdCoefficient(&k, &b, &p);
        console = testing::internal::GetCapturedStdout();
        const std::vector<std::string> shown = texts_in(Window::ApdAdjustInfo2);
        return shown.empty() ? "" : shown.back();
    }

    void ExpectSetPointsFrom(unsigned breakdown, float slope)
    {
        // Distances of the first five set points below the breakdown code; the sixth is 0. A
        // breakdown of 2300 gives 2285, 2255, 2155, 1845 and 700.
        const unsigned offsets[5] = {15, 45, 145, 455, 1600};
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(pOpmTunning->iApdVoltageSet[i], breakdown - offsets[i]);
        EXPECT_EQ(pOpmTunning->iApdVoltageSet[5], 0u);
        for (float coefficient : pOpmTunning->fTempCoefficient)
            EXPECT_FLOAT_EQ(coefficient, slope);
        // Comparing the whole record shows that everything in memory was saved, not just the
        // fields the fit changed.
        const OPM_TUNING stored = StoredRecord();
        EXPECT_EQ(memcmp(&stored, pOpmTunning, sizeof(stored)), 0);
    }

    float k = 0.0f;
    float b = 0.0f;
    std::string console;
};

TEST_F(Fit, TenSamplesAreStoredButReportedFailed)
{
    // Ten samples are the fewest that give a line, yet too few for success, which needs more than
    // 15.
    const std::string shown = Coefficient(Aligned(10, 15.0f, 2300.0f));
    EXPECT_FLOAT_EQ(k, 15.0f);
    EXPECT_NEAR(b, 2300.0f, 0.01f);
    EXPECT_EQ(shown, "TempNum = 10, DelNum = 0,  k = 15.000000, b = 2300.000000,  SaveOpmTunning "
                     "Over!  GetApdCoefficient Failed!");
    EXPECT_NE(console.find("TempNum = 10, DelNum = 0, GetApdCoefficient Failed!\r\n"),
              std::string::npos);
    ExpectSetPointsFrom(2300, 15.0f);
}

TEST_F(Fit, SixteenAlignedSamplesSucceed)
{
    const std::string shown = Coefficient(Aligned(16, 12.0f, 2500.0f));
    const std::string ending = "SaveOpmTunning Over!   GetApdCoefficient Success!";
    ASSERT_GE(shown.size(), ending.size());
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
    EXPECT_NE(console.find("TempNum = 16, DelNum = 0 ,GetApdCoefficient Success\xa3\xa1\r\n"),
              std::string::npos);
    EXPECT_NE(console.find("SaveOpmTunning Over!\r\n"), std::string::npos);
    ExpectSetPointsFrom(2500, 12.0f);
}

TEST_F(Fit, OutliersAreRemovedBeforeTheLineIsStored)
{
    // Two samples a step of the search too high.
    const std::string shown = Coefficient(Aligned(18, 14.0f, 2400.0f, {0, 0, 16, 0, 0, 0, 0, 16}));
    // rfind with position 0 matches only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(shown.rfind("TempNum = 18, DelNum = 2 , k = ", 0), 0u) << shown;
    // Such a narrow tolerance holds only if both raised samples, at 22 and 27 degrees, are out of
    // the final line.
    EXPECT_NEAR(k, 14.0f, 1e-4f);
    EXPECT_NEAR(b, 2400.0f, 1e-2f);
    // The fitted b may land a hair under 2400 and be cut to 2399, so the expected set point goes
    // through the same conversion instead of being written as 2385.
    EXPECT_EQ(pOpmTunning->iApdVoltageSet[0], BreakCodeFromFit(b) - 15u);

    // Too many to remove: the fit is stored all the same, reported failed.
    std::vector<int> scattered;
    // A fixed scatter between -50 and 50 codes, the same on each run: it begins -50, -13, 24, 61 -
    // 101 = -40.
    for (int i = 0; i < 30; i++)
        scattered.push_back((i * 37) % 101 - 50);
    const std::string failed = Coefficient(Aligned(30, 14.0f, 2400.0f, scattered));
    EXPECT_NE(failed.find("TempNum = 30, DelNum = 14,"), std::string::npos) << failed;
    EXPECT_NE(failed.find("GetApdCoefficient Failed!"), std::string::npos);
}

// Success needs more than 15 samples in the record, however many the
// outlier loop leaves: 16 with two removed succeed, 15 without any fail.
TEST_F(Fit, SuccessCountsTheRecordsSamplesNotThoseLeft)
{
    struct Case {
        APD_BREAK_PARA samples;
        const char *shown; // the start of the info-area text
        const char *verdict;
    };
    const Case cases[] = {
        {Aligned(16, 14.0f, 2400.0f, {0, 0, 16, 0, 0, 0, 0, 16}), "TempNum = 16, DelNum = 2 ,",
         "GetApdCoefficient Success!"},
        {Aligned(15, 14.0f, 2400.0f), "TempNum = 15, DelNum = 0,", "GetApdCoefficient Failed!"},
    };
    // In the first case only 14 samples are left after the removal, fewer than the 15 of the
    // second, and still it succeeds.
    for (const Case &c : cases) {
        const std::string shown = Coefficient(c.samples);
        EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
        EXPECT_NE(shown.find(c.verdict), std::string::npos) << shown;
    }
}

TEST_F(Fit, FewerThanTenSamplesChangeNothing)
{
    // A copy of the whole record, since with nine samples not one byte of it may change.
    const OPM_TUNING before = *pOpmTunning;
    EXPECT_EQ(Coefficient(Aligned(9, 15.0f, 2300.0f)), "Num = 9, GetApdCoefficient Failed!");
    EXPECT_EQ(console, "Num = 9, GetApdCoefficient Failed!\r\n");
    EXPECT_EQ(memcmp(pOpmTunning, &before, sizeof(before)), 0);
}

TEST_F(Fit, BreakdownBelow1600LeavesTheSetPointsButSavesTheRecord)
{
    const OPM_TUNING before = *pOpmTunning;
    // This unsaved change is the marker: finding it in storage afterwards proves that the record
    // was written although the set points were left alone.
    pOpmTunning->iAtt0 = 0x4c4; // changed, not saved yet
    // The largest distance is 1600, so a breakdown of 1500 would put the fifth set point at -100,
    // which an unsigned value cannot hold.
    Coefficient(Aligned(16, 2.0f, 1500.0f));
    EXPECT_EQ(
        memcmp(pOpmTunning->iApdVoltageSet, before.iApdVoltageSet, sizeof(before.iApdVoltageSet)),
        0);
    EXPECT_NE(console.find("BreakVoltage is too small"), std::string::npos);
    EXPECT_EQ(StoredRecord().iAtt0, 0x4c4u);
}

TEST_F(Fit, LineWithoutABreakdownCodeChangesNothing)
{
    // A steep slope puts b below zero; samples all at one temperature give
    // no line at all (b is not a number).
    APD_BREAK_PARA flat = Aligned(16, 0.0f, 2500.0f);
    for (int i = 0; i < flat.iNum; i++)
        flat.fTemp[i] = 30.0f;
    // With a single temperature the spread that the slope is divided by is zero, hence the NaN.
    // Both signs of a useless line are accepted below, as each record produces its own.
    for (const APD_BREAK_PARA &p : {Aligned(16, 140.0f, -1000.0f), flat}) {
        const OPM_TUNING before = *pOpmTunning;
        Coefficient(p);
        EXPECT_TRUE(b < 0.0f || std::isnan(b)) << b;
        EXPECT_EQ(memcmp(pOpmTunning->iApdVoltageSet, before.iApdVoltageSet,
                         sizeof(before.iApdVoltageSet)),
                  0);
    }
    // Negative and non-finite values give 0. A value too large for 16 bits keeps its low part:
    // 68036.7 is cut to 68036, and 68036 - 65536 = 2500.
    EXPECT_EQ(BreakCodeFromFit(-0.5f), 0);
    EXPECT_EQ(BreakCodeFromFit(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(BreakCodeFromFit(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(BreakCodeFromFit(65536.0f + 2500.7f), 2500);
}

TEST(Polyfit, NoSamplesLeaveTheLineAlone)
{
    APD_BREAK_PARA p = {};
    // Values other than 0 show that the empty record leaves both outputs untouched instead of
    // clearing them.
    float k = 3.0f;
    float b = 4.0f;
    testing::internal::CaptureStdout();
    Polyfit(&k, &b, &p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR! Element is too little! \r\n ");
    EXPECT_EQ(k, 3.0f);
    EXPECT_EQ(b, 4.0f);
}

} // namespace
