// The EEPROM view: the stored tuning record, one field per line.
#include "tests/windows/optical_harness.h"

#include <vector>

namespace
{

using namespace windows_test;

class E2PROMView : public OpticalTest
{
  protected:
    bool LineShown(int line, const std::string &text)
    {
        const unsigned x = 20 + 400 * static_cast<unsigned>(line / 12);
        const unsigned y = 40 + 20 * static_cast<unsigned>(line % 12);
        return ShowsText(text, x, y, kOrange);
    }
};

// A record with a field of every kind, and its 24 lines as the operator
// reads them: 16-bit codes as four hex digits (the low half of a wider
// one), the reference temperature truncated, the coefficients with two
// decimals, the offset with all its bits.
TEST_F(E2PROMView, ShowsEveryFieldOfTheStoredRecordOnItsLine)
{
    ASSERT_TRUE(OpenOpticalMenu());
    OPM_TUNING Known = {};
    Known.iAtt0 = 0x12345678;
    Known.iAtt1 = 0x3d0;
    const uint32_t Vdd[4] = {0x600, 0x550, 0x551, 0x10552};
    const uint32_t Bias[4] = {0x810, 0x1, 0x22, 0x333};
    const uint32_t Apd[6] = {0xa71, 0xa53, 0x9ef, 0x8b9, 0x4a1, 0};
    const float Coefficients[6] = {1.25f, 0.5f, -0.75f, 12.5f, 0.0f, 100.0f};
    std::copy(Vdd, Vdd + 4, Known.iVddValue);
    std::copy(Bias, Bias + 4, Known.iApdBias);
    std::copy(Apd, Apd + 6, Known.iApdVoltageSet);
    std::copy(Coefficients, Coefficients + 6, Known.fTempCoefficient);
    Known.iTemperatureSet = 25.9f;
    Known.OffsetPoint = 938;
    ASSERT_TRUE(StoreRecord(Known));
    ASSERT_TRUE(OpenFromMenu(5));

    const std::vector<std::string> expected = {
        "pOpmTunning->iAtt0=5678",
        "pOpmTunning->iAtt1=03d0",
        "pOpmTunning->iVdd0 =0600",
        "pOpmTunning->iVdd1 =0550",
        "pOpmTunning->iVdd2 =0551",
        "pOpmTunning->iVdd3 =0552",
        "pOpmTunning->iApdBias0 =0810",
        "pOpmTunning->iApdBias1 =0001",
        "pOpmTunning->iApdBias2 =0022",
        "pOpmTunning->iApdBias3 =0333",
        "pOpmTunning->iTemperatureSet=0019",
        "pOpmTunning->iApdVoltageSet0 =0a71",
        "pOpmTunning->iApdVoltageSet1 =0a53",
        "pOpmTunning->iApdVoltageSet2 =09ef",
        "pOpmTunning->iApdVoltageSet3 =08b9",
        "pOpmTunning->iApdVoltageSet4 =04a1",
        "pOpmTunning->iApdVoltageSet5 =0000",
        "pOpmTunning->fTempCoefficient0 = 1.25",
        "pOpmTunning->fTempCoefficient1 = 0.50",
        "pOpmTunning->fTempCoefficient2 =-0.75",
        "pOpmTunning->fTempCoefficient3 =12.50",
        "pOpmTunning->fTempCoefficient4 = 0.00",
        "pOpmTunning->fTempCoefficient5 =100.00",
        "pOpmTunning->OffsetPoint =03aa",
    };
    for (int line = 0; line < 24; line++)
        EXPECT_TRUE(LineShown(line, expected[line])) << "line " << line << ": " << expected[line];
    EXPECT_TRUE(ShowsTitle("E2PROM"));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/e2prom_view.png"));
    ASSERT_TRUE(Back("OPM  testV20150629"));
}

// The offset is shown with all its bits, however wide; a reference
// temperature below zero as the instrument's conversion gives it, 0.
TEST_F(E2PROMView, NegativeOffsetAndTemperature)
{
    ASSERT_TRUE(OpenOpticalMenu());
    OPM_TUNING Known = {};
    Known.OffsetPoint = -2;
    Known.iTemperatureSet = -5.5f;
    ASSERT_TRUE(StoreRecord(Known));
    ASSERT_TRUE(OpenFromMenu(5));
    EXPECT_TRUE(LineShown(23, "pOpmTunning->OffsetPoint =fffffffe"));
    EXPECT_TRUE(LineShown(10, "pOpmTunning->iTemperatureSet=0000"));
}

} // namespace
