// The OPM FCT window on the fixture: connect, voltage check, signal-chain
// test, EEPROM check and temperature, each result read from the screen.
#include "app/optical/opm_eeprom_bus.h"
#include "sim/hw/bus_lines_model.h"
#include "sim/hw/fpga_window.h"
#include "tests/windows/optical_harness.h"

namespace
{

using namespace windows_test;

constexpr unsigned kConnectX = 502, kF1X = 652, kF8X = 652, kF9X = 652, kF10X = 652;
constexpr unsigned kConnectY = 61, kF1Y = 61, kF8Y = 121, kF9Y = 181, kF10Y = 241;
constexpr const char *kEnable = "/app/fct/bitmap/btn_enable.bmp";
constexpr const char *kDisable = "/app/fct/bitmap/btn_disable.bmp";

const char *const kSuccess[4] = {"6300channel: success!!! ", "6301channel: success!!!",
                                 "6303channel: success!!!", "6307channel: success!!!"};
const char *const kFail[4] = {"6300channel: fail!!! ", "6301channel: fail!!!",
                              "6303channel: fail!!!", "6307channel: fail!!!"};

class OPMFct : public OpticalTest
{
  protected:
    OPMFct() : OpticalTest(50.0) {}
    void SetUp() override { ASSERT_TRUE(OpenWindow(3)); }

    bool Connect()
    {
        scenario_.Tap(kConnectX, kConnectY);
        return InfoLineShows("Connect Success!!!") &&
               ButtonShows(600, 35, kEnable, "Voltage Check", 600) &&
               ButtonShows(600, 95, kEnable, "Signal chain", 600);
    }
    // A voltage check's result line (1 to 3).
    bool VoltageLine(int k, const std::string &text, unsigned colour)
    {
        return ShowsText(text, 25, 45 + 19 * static_cast<unsigned>(k), colour);
    }
    bool ChannelLine(int channel, const std::string &text, unsigned colour)
    {
        return ShowsText(text, 25, 90 + 45 * static_cast<unsigned>(channel), colour);
    }
    bool AdjustLine(const std::string &text, unsigned colour = kWhite)
    {
        return ShowsWrapped(text, 25, 45, 350, 24, colour);
    }
    bool SingleResult(const std::string &text, unsigned colour)
    {
        return Eventually([&] { return scenario_.TextCentredIn(text, 5, 220, 400, colour); });
    }
    // The four test buttons available again after a test.
    bool ButtonsBack()
    {
        return ButtonShows(600, 35, kEnable, "Voltage Check", 600) &&
               ButtonShows(600, 95, kEnable, "Signal chain", 600) &&
               ButtonShows(600, 155, kEnable, "Eeprom Check", 600) &&
               ButtonShows(600, 215, kEnable, "Temperature", 600);
    }
    void Stimulus(float high, float low)
    {
        station().optics().update([&](simoptical::ModuleParams &p) {
            p.stimulus_high = high;
            p.stimulus_low = low;
            p.stimulus_noise = 0.0f;
        });
    }
    bool SignalChainPasses()
    {
        scenario_.Tap(kF8X, kF8Y);
        if (!AdjustLine("Adjust Att0&Att1 success......"))
            return false;
        for (int channel = 0; channel < 4; channel++)
            if (!ChannelLine(channel, kSuccess[channel], kWhite))
                return false;
        return ButtonsBack();
    }
};

TEST_F(OPMFct, BeforeAConnectVoltageCheckAndSignalChainAreGreyedAndDeaf)
{
    EXPECT_TRUE(ShowsTitle("OPM FCT"));
    EXPECT_TRUE(ButtonShows(450, 35, kEnable, "Connect", 450));
    EXPECT_TRUE(ButtonShows(600, 35, kDisable, "Voltage Check", 600));
    EXPECT_TRUE(ButtonShows(600, 95, kDisable, "Signal chain", 600));
    EXPECT_TRUE(ButtonShows(600, 155, kEnable, "Eeprom Check", 600));
    EXPECT_TRUE(ButtonShows(600, 215, kEnable, "Temperature", 600));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/frm_dataInfo.bmp", 5, 30, 400, 10));
    EXPECT_EQ(scenario_.FindText("K750", kWhite, 20, 458, 649, 458).size(), 0u);
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/opm_fct.png"));

    station().thermal().set_constant(25.0f);
    scenario_.Tap(kF1X, kF1Y);
    scenario_.Tap(kF8X, kF8Y);
    // Touches are handled in order: once the temperature shows, the two
    // touches before it have been dropped or handled.
    scenario_.Tap(kF10X, kF10Y);
    ASSERT_TRUE(SingleResult("Temperature = 25.000000", kWhite));
    EXPECT_TRUE(ButtonShows(600, 35, kDisable, "Voltage Check", 600)) << "never pressed";
    EXPECT_TRUE(ButtonShows(600, 95, kDisable, "Signal chain", 600));
    EXPECT_TRUE(station().fixture()->received().empty()) << "nothing was asked of the fixture";
}

TEST_F(OPMFct, ConnectTwiceDisconnects)
{
    ASSERT_TRUE(Connect());
    scenario_.Tap(kConnectX, kConnectY);
    EXPECT_TRUE(InfoLineShows("Connect Fail!!!"));
    EXPECT_TRUE(ButtonShows(600, 35, kDisable, "Voltage Check", 600));
    EXPECT_TRUE(ButtonShows(600, 95, kDisable, "Signal chain", 600));
}

// TP18 on its upper limit fails (both limits are exclusive); just below it
// passes. A reading the fixture never delivers shows 99.99999.
TEST_F(OPMFct, VoltageCheckShowsThreeLines)
{
    struct Case {
        bool silent;
        float tp18;
        const char *line1;
        unsigned colour;
    } cases[] = {
        {false, 1.10785f, " OK  TP18:  1.10785V  ", kWhite},
        {false, 1.107857f, " F.  TP18:  1.10786V  ", kOrange},
        {true, 1.05f, " F.  TP18:  99.99999V  ", kOrange},
    };
    ASSERT_TRUE(Connect());
    station().supplies().set(21, 1.0f);
    station().supplies().set(28, 1.05f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line1);
        station().supplies().set(14, c.tp18);
        station().fixture()->set_channel_fault(14, c.silent ? simfixture::Fault::Silent
                                                            : simfixture::Fault::None);
        scenario_.Tap(kF1X, kF1Y);
        EXPECT_TRUE(VoltageLine(1, c.line1, c.colour));
        EXPECT_TRUE(VoltageLine(2, " OK  TP16:  1.00000V  ", kWhite));
        EXPECT_TRUE(VoltageLine(3, " OK  TP17:  1.05000V  ", kWhite));
        EXPECT_TRUE(ButtonsBack());
    }
}

TEST_F(OPMFct, SignalChainPassesAllFourChannels)
{
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(SignalChainPasses());
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/opm_fct_signal.png"));
}

// An attenuator that cannot be adjusted ends the test there: the channel
// lines keep what they showed, and the test buttons stay disabled.
TEST_F(OPMFct, AttenuatorFailureStopsTheSignalChainWithButtonsDisabled)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(SignalChainPasses());
    station().optics().update(
        [](simoptical::ModuleParams &p) { p.stuck_dacs[simoptical::kAtt0Dac] = 0x100; });
    scenario_.Tap(kF8X, kF8Y);
    ASSERT_TRUE(AdjustLine("Adjust Att0 fail!!! Signal chain test failure!!!", kWhite));
    for (int channel = 0; channel < 4; channel++)
        EXPECT_TRUE(ChannelLine(channel, kSuccess[channel], kWhite)) << channel;
    EXPECT_TRUE(ButtonShows(600, 35, kDisable, "Voltage Check", 600));
    const size_t asked = station().fixture()->received().size();
    scenario_.Tap(kF1X, kF1Y);
    scenario_.Tap(kF9X, kF9Y);
    ASSERT_TRUE(Back("OPM  testV20150629")) << "the back button still works";
    EXPECT_EQ(station().fixture()->received().size(), asked) << "the disabled buttons are deaf";
}

// A cycle's mean passes at 50000 or more with the stimulus high, at 50000
// or less with it low.
TEST_F(OPMFct, ChannelCyclesAreJudgedAgainst50000)
{
    struct Case {
        float high, low;
        bool passes;
    } cases[] = {
        {50000.0f, 50000.0f, true},
        {49999.0f, 12000.0f, false},
        {61000.0f, 50001.0f, false},
    };
    ASSERT_TRUE(Connect());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.high) + " / " + std::to_string(c.low));
        Stimulus(c.high, c.low);
        scenario_.Tap(kF8X, kF8Y);
        for (int channel = 0; channel < 4; channel++)
            EXPECT_TRUE(c.passes ? ChannelLine(channel, kSuccess[channel], kWhite)
                                 : ChannelLine(channel, kFail[channel], kOrange))
                << channel;
        EXPECT_TRUE(ButtonsBack());
    }
}

// An FPGA that never reports its acquisition fails each channel after the
// wait's bound, and the buttons come back.
TEST_F(OPMFct, AnAcquisitionThatNeverEndsFailsTheChannels)
{
    ASSERT_TRUE(Connect());
    fpga_window_set_acq_fault(&station().window(), FPGA_ACQ_NEVER_READY);
    scenario_.Tap(kF8X, kF8Y);
    for (int channel = 0; channel < 4; channel++)
        EXPECT_TRUE(ChannelLine(channel, kFail[channel], kOrange)) << channel;
    EXPECT_TRUE(ButtonsBack());
    fpga_window_set_acq_fault(&station().window(), FPGA_ACQ_WORKS);
}

// The check writes a pattern to a page the calibration never uses and
// reads it back; a page whose cells no longer change (still blank on a
// new module) reads back wrong.
TEST_F(OPMFct, EepromCheckFailsOnAStuckPageAndPassesOnAGoodOne)
{
    bus_lines_set_stuck_page(&station().module_bus(), OPM_EEPROM_TEST_PAGE, 1);
    scenario_.Tap(kF9X, kF9Y);
    EXPECT_TRUE(SingleResult("Eeprom Check Error!", kOrange));
    bus_lines_set_stuck_page(&station().module_bus(), OPM_EEPROM_TEST_PAGE, 0);
    scenario_.Tap(kF9X, kF9Y);
    EXPECT_TRUE(SingleResult("Eeprom Check OK!", kWhite));
    EXPECT_TRUE(ButtonShows(600, 155, kEnable, "Eeprom Check", 600));
}

TEST_F(OPMFct, TemperatureShowsTheModulesSensor)
{
    station().thermal().set_constant(31.5f);
    scenario_.Tap(kF10X, kF10Y);
    EXPECT_TRUE(SingleResult("Temperature = 31.500000", kWhite));
    EXPECT_TRUE(ButtonShows(600, 215, kEnable, "Temperature", 600));
}

} // namespace
