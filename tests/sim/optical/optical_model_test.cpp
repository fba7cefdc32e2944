/*
 * Checks the optical models: receiver gain and dark signal, test-point voltages, what the FPGA
 * registers select, the pulsed trace of a fibre and the chamber temperature. The receiver models
 * compute from module parameters, DAC codes and a temperature passed in, so a test changes one of
 * them and compares results. The register tests write through the FPGA window, which must be
 * configured first, and let the model functions interpret what it holds. The thermal test depends
 * on the accelerated instrument clock and therefore brackets its readings in time.
 */
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/fpga_window.h"
#include "sim/optical/apd_model.h"
#include "sim/optical/pulsed_trace.h"
#include "sim/optical/receiver_input.h"
#include "sim/optical/test_points.h"
#include "sim/optical/thermal_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using namespace simoptical;

TEST(ApdModel, GainRunsAwayAtTheBreakdownCodeWhichMovesWithTemperature)
{
    const ModuleParams module;
    for (float celsius : {0.0f, 25.0f, 80.0f}) {
        const float breakdown = breakdown_code(module, celsius);
        EXPECT_GE(breakdown, 2000.0f);
        EXPECT_LE(breakdown, 4000.0f);
        // The cast drops the fraction. With a breakdown of 2500.7, code(1) is 2501, still above
        // it, and code(-2) is 2498.
        const auto code = [breakdown](float offset) {
            return static_cast<uint16_t>(breakdown + offset);
        };
        EXPECT_LT(apd_gain(module, code(-400), celsius), 10.0f);
        EXPECT_LT(apd_gain(module, code(-400), celsius), apd_gain(module, code(-40), celsius));
        EXPECT_GT(apd_gain(module, code(-2), celsius), 500.0f);
        // Past the breakdown the gain is a fixed value, so it can be compared exactly.
        EXPECT_EQ(apd_gain(module, code(1), celsius), module.runaway_gain);
    }
    // The breakdown code rises linearly with temperature: ten degrees move it by ten times the
    // rate per degree.
    EXPECT_FLOAT_EQ(breakdown_code(module, 35.0f) - breakdown_code(module, 25.0f),
                    10.0f * module.breakdown_codes_per_degree);
}

TEST(ApdModel, DarkNoiseRisesSharplyInTheLastCodesBeforeBreakdown)
{
    const ModuleParams module;
    const auto noise = [&module](float offset) {
        // Only the fourth code varies, measured from the breakdown at 25 degrees; the other three
        // stay at one working point.
        const DacCodes codes = {0x4c0, 0x3d0, 0x810,
                                static_cast<uint16_t>(breakdown_code(module, 25.0f) + offset)};
        return dark_signal(module, codes, 25.0f).noise;
    };
    // 600 codes below the breakdown the gain adds practically nothing, leaving the module's own
    // dark noise.
    EXPECT_NEAR(noise(-600), module.dark_noise, 0.1f);
    EXPECT_LT(noise(-16), 15.0f);        // below five times the dark noise
    EXPECT_GT(noise(-3), 30.0f);         // the onset
    EXPECT_LT(noise(-3), 100.0f * 3.0f); // not yet run away
    EXPECT_GT(noise(0), 100.0f * 3.0f);  // run away
}

TEST(ApdModel, Att0SetsTheDarkLevel)
{
    const ModuleParams module;
    // The fourth code, 0x1b0 or 432, is far below any breakdown accepted in these tests, which
    // keeps avalanche effects out of the level.
    const DacCodes balanced = {0x4c0, 0x3d0, 0x810, 0x1b0};
    DacCodes higher = balanced;
    higher.att0 += 10;
    EXPECT_NEAR(dark_signal(module, balanced, 25.0f).level, module.dark_level, 2.0f);
    // Taken as balanced minus higher, so a positive dark_per_att0_code means that raising att0
    // lowers the level.
    EXPECT_NEAR(dark_signal(module, balanced, 25.0f).level -
                    dark_signal(module, higher, 25.0f).level,
                10.0f * module.dark_per_att0_code, 0.01f);
}

TEST(ApdModel, ProductionSpreadKeepsTheBreakdownWithinTheDacsReach)
{
    for (uint32_t seed = 0; seed < 200; seed++) {
        const ModuleParams module = random_module(seed);
        // The breakdown rises with temperature, so the coldest point gives its lowest code and the
        // hottest its highest. At 25 codes per degree, 80 degrees already span 2000 codes, the
        // whole width allowed here.
        EXPECT_GE(breakdown_code(module, 0.0f), 2000.0f) << seed;
        EXPECT_LE(breakdown_code(module, 80.0f), 4000.0f) << seed;
        EXPECT_GE(module.breakdown_codes_per_degree, 10.0f) << seed;
        EXPECT_LE(module.breakdown_codes_per_degree, 25.0f) << seed;
    }
}

TEST(TestPoints, FollowTheirDacsWithinTheStagesLimits)
{
    ModuleParams module;
    float volts = 0.0f;
    ASSERT_TRUE(read_test_point(module, {0x4c0, 0x3d0 + 20, 0x810, 0x9c3}, 2, volts));
    EXPECT_FLOAT_EQ(volts, 3.0f);
    ASSERT_TRUE(read_test_point(module, {0x4c0, 0x3d0 + 20, 0x810, 0x9c3}, 3, volts));
    EXPECT_FLOAT_EQ(volts, 45.0f);
    ASSERT_TRUE(read_test_point(module, {0x4c0, 0x3d0 + 20, 0x810, 0x9c3}, 9, volts));
    EXPECT_NEAR(volts, 0.01f, 1e-6f);
    // A full-scale code of 0xfff would ask for more than this ceiling, so the reading stops at 2.9
    // V.
    module.vdd_ceiling_volts = 2.9f;
    ASSERT_TRUE(read_test_point(module, {0x4c0, 0x3d0, 0xfff, 0}, 2, volts));
    EXPECT_FLOAT_EQ(volts, 2.9f);
    // An unknown test point is reported by the return value.
    EXPECT_FALSE(read_test_point(module, {0, 0, 0, 0}, 12, volts));
}

class FpgaRegisters : public ::testing::Test
{
  protected:
    FpgaRegisters()
    {
        // The window member has no initialiser, so it must be initialised before use, and
        // configured because an unconfigured window loses writes.
        fpga_window_init(&window, plat_monotonic_us);
        fpga_window_set_configured(&window, 1);
    }
    void Write(unsigned index, uint16_t value) { fpga_window_write16(&window, 2 * index, value); }
    fpga_window window;
};

TEST_F(FpgaRegisters, StuckDacHoldsItsCode)
{
    ModuleParams module;
    // The map is keyed by the DAC's register index. The 0x420 written below still reaches the
    // register, but the module works with 0x810.
    module.stuck_dacs[kVddDac] = 0x810;
    Write(kVddDac, 0x420);
    Write(kAtt0Dac, 0x1234);
    const DacCodes codes = module_codes(window, module);
    EXPECT_EQ(codes.vdd, 0x810);
    // Only the low 12 bits count as a code: 0x1234 becomes 0x234.
    EXPECT_EQ(codes.att0, 0x234);
}

TEST_F(FpgaRegisters, SetUpTellsWhatTheAdcDigitises)
{
    Write(FPGA_REG_ACQ_COUNT, 0x1000);
    EXPECT_EQ(receiver_input(window), ReceiverInput::MainBoardAdcCheck);
    // The count of 0x1000 above was enough to select the ADC check, so it is replaced before the
    // other inputs are tried.
    Write(FPGA_REG_ACQ_COUNT, 0x10);
    Write(0x06, 0x140);
    Write(0x05, 0x6003);
    EXPECT_EQ(receiver_input(window), ReceiverInput::ChannelStimulus);
    EXPECT_EQ(selected_channel(window), 6303);
    for (uint16_t laser : {0x111, 0x131, 0x151}) {
        Write(0x06, laser);
        EXPECT_EQ(receiver_input(window), ReceiverInput::Apd) << laser;
        EXPECT_EQ(laser_at_1550(window), laser == 0x151) << laser;
    }
    Write(FPGA_REG_CTRLOUT, 0x3f8);
    EXPECT_FALSE(laser_fires(window));
    // Differs from the value above in bits 10 and 2, both set here.
    Write(FPGA_REG_CTRLOUT, 0x7fc);
    EXPECT_TRUE(laser_fires(window));
}

TEST(PulsedTrace, FiveMetreFibreReflectsAtBothEnds)
{
    ModuleParams module;
    plug_five_metre_fibre(module);
    // Without noise the trace is repeatable, and flat stretches can be compared for exact
    // equality.
    module.dark_noise = 0.0f;
    GaussianNoise noise(1);
    std::vector<uint16_t> samples(8192);
    const DacCodes codes = {0x4c0, 0x3d0, 0x810, 0x7bb};
    pulsed_trace(module, codes, 25.0f, false, noise, samples.data(), 8192);
    const uint16_t baseline = samples[100];
    // The first 512 samples precede any returned light and are flat; positions below are counted
    // from sample 512.
    for (int i = 0; i < 512; i++)
        ASSERT_EQ(samples[i], baseline) << i;
    // The two deepest dips after the near end: the reflections.
    auto deepest = [&samples](int from, int to) {
        int at = from;
        // More light gives a lower sample, so a reflection is a minimum. The strict comparison
        // keeps the first of equal samples.
        for (int i = from; i < to; i++)
            at = samples[512 + i] < samples[512 + at] ? i : at;
        return at;
    };
    // Splitting the search at 1023 finds each reflection on its own. They lie 125 samples apart
    // for five metres of fibre, or 4 cm a sample.
    EXPECT_EQ(deepest(100, 1023), 960);
    EXPECT_EQ(deepest(1023, 7680), 1085);
    // No glass after the far end: nothing comes back.
    EXPECT_EQ(samples[512 + 3000], baseline);
    EXPECT_LT(samples[512 + 500], baseline); // backscatter before it
}

TEST(ThermalModel, ChamberProfileMovesWithSimulatedTime)
{
    simplat::ScopedInstrument instrument(6000.0); // a minute of the instrument per 10 ms
    ThermalModel thermal;
    EXPECT_EQ(thermal.celsius(), 25.0f);
    // The profile starts at some moment between these two readings of the clock, which give the
    // longest and shortest time it can have been running.
    const uint64_t set_from_us = plat_monotonic_us();
    thermal.set_profile({{0.0, 20.0f}, {10.0, 40.0f}, {20.0, 40.0f}});
    const uint64_t set_by_us = plat_monotonic_us();
    const auto minutes_since = [](uint64_t us) { return (plat_monotonic_us() - us) / 60e6; };
    // A reading lies on the profile between the instrument times just
    // before and just after it, however late the host ran this thread.
    const auto expect_on_profile = [&](const char *when) {
        // The order matters: the shortest possible age is taken before the temperature is read and
        // the longest after it. As the profile never falls, its values at those two ages bound the
        // reading; at 5 minutes, for example, it stands at 30 degrees.
        const double earliest = minutes_since(set_by_us);
        const float celsius = thermal.celsius();
        const double latest = minutes_since(set_from_us);
        const auto chamber = [](double minutes) { return std::min(20.0 + 2.0 * minutes, 40.0); };
        EXPECT_GE(celsius, chamber(earliest) - 0.01) << when << ", " << earliest << " min";
        EXPECT_LE(celsius, chamber(latest) + 0.01) << when << ", " << latest << " min";
    };
    expect_on_profile("as it is set");
    plat_sleep_us(5 * 60 * 1000000ull);
    expect_on_profile("warming");
    plat_sleep_us(5 * 60 * 1000000ull);
    // At least ten minutes have passed and the profile is flat from there on, so any further delay
    // leaves exactly 40.
    EXPECT_EQ(thermal.celsius(), 40.0f);
    EXPECT_EQ(ThermalModel::millicelsius(&thermal), 40000);
    const uint64_t ramp_us = plat_monotonic_us();
    thermal.set_ramp(30.0f, -2.0f, 10.0f);
    const float cooling = thermal.celsius();
    EXPECT_LE(cooling, 30.0f);
    // The time counted from before the ramp was set is the longest it can have run, so this is the
    // lowest temperature it can have reached.
    EXPECT_GE(cooling, 30.0 - 2.0 * minutes_since(ramp_us) - 0.01) << "2 degrees a minute down";
    // Rising from 30 degrees can never reach the end at 10, so such a ramp is rejected.
    EXPECT_THROW(thermal.set_ramp(30.0f, 2.0f, 10.0f), std::invalid_argument);
}

} // namespace
