// The main board's test points as the voltage check reads them through the
// fixture: any value a test sets arrives exactly, and a reading can fail.
#include "app/optical/fixture_link.h"
#include "app/optical/opm_status.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

namespace
{

// Reads the supplies through the real fixture calls: a test sets a voltage on the station, and
// ReadPoint asks for it over the port. Members are constructed before SetUp opens the port and
// destroyed after TearDown closes it, so the station is there for as long as the port is open.
class BoardSupplies : public ::testing::Test
{
  protected:
    // A 5 s wait for a reply that never comes costs 100 ms.
    BoardSupplies() : instrument(50.0) {}
    void SetUp() override { ASSERT_EQ(FixtureOpenPort(), OPM_OK); }
    void TearDown() override { FixtureClosePort(); }

    static S32 ReadPoint(AdcChanel channel, F32 &volts)
    {
        // Filled with a value no test sets, so that a read which fails, or claims success without
        // storing anything, shows up in the comparison.
        volts = 99.99999f;
        return OPMGetZhijuAdcValue(channel, ADCRANGE_2560MV, &volts, nullptr, GET_ZHIJU_ADC_VALUE,
                                   6);
    }

    simplat::ScopedInstrument instrument;
    simstation::Station station;
};

TEST_F(BoardSupplies, PointsReadExactlyWhatIsSetEvenAtALimit)
{
    // The floats are compared for equality, with no tolerance, so any rounding on the way would
    // fail. ADC_VSYS_TP97 appears twice to show that a later setting replaces the earlier one, and
    // the last rows cover zero and a negative voltage.
    const struct {
        AdcChanel channel;
        float volts;
    } points[] = {{ADC_VSYS_TP97, 1.0190907f}, {ADC_VSYS_TP97, 1.1263633f},
                  {ADC_ARM_1V0_TP105, 0.95f},  {ADC_3_3V_A_TP14, 0.933732f},
                  {ADC_OPM_7V_TP114, 2.5f},    {ADC_MCU_3V3_TP127, 0.0f},
                  {ADC_5V_A1, -0.125f}};
    for (const auto &point : points) {
        station.supplies().set(point.channel, point.volts);
        F32 volts;
        ASSERT_EQ(ReadPoint(point.channel, volts), OPM_OK) << point.channel;
        EXPECT_EQ(volts, point.volts) << point.channel;
    }
}

TEST_F(BoardSupplies, BrokenProbeFailsOnlyItsOwnPoint)
{
    // No count is given, so the fault lasts until it is cleared. The reads of two other points in
    // between show that it neither spreads to them nor wears off.
    station.fixture()->set_channel_fault(ADC_VSYS_5V_TP107, simfixture::Fault::Silent);
    F32 volts;
    EXPECT_NE(ReadPoint(ADC_VSYS_5V_TP107, volts), OPM_OK);
    EXPECT_EQ(volts, 99.99999f) << "a failed read leaves the value alone";
    EXPECT_EQ(ReadPoint(ADC_VSYS_TP97, volts), OPM_OK);
    EXPECT_EQ(ReadPoint(ADC_OPM_PWR_5V_TP113, volts), OPM_OK);
    EXPECT_NE(ReadPoint(ADC_VSYS_5V_TP107, volts), OPM_OK) << "until the probe is mended";

    station.fixture()->set_channel_fault(ADC_VSYS_5V_TP107, simfixture::Fault::None);
    EXPECT_EQ(ReadPoint(ADC_VSYS_5V_TP107, volts), OPM_OK);
}

} // namespace
