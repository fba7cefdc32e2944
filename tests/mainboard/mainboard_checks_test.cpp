// The main-board checks run from their buttons on the simulated instrument:
// what each one measures through the fixture, the FPGA and the file
// system, and what it shows.
#include "app/mainboard/visible_light.h"
#include "app/optical/ctrlout_register.h"
#include "app/optical/opm_registers.h"
#include "gui/thread.h"
#include "include/opm_tuning.h"
#include "platform/platform.h"
#include "sim/board/fpga_outputs.h"
#include "sim/hw/fpga_window.h"
#include "tests/mainboard/mainboard_harness.h"

#include <fcntl.h>

#include <cmath>
#include <cstring>

#include <string>
#include <vector>

namespace
{

using namespace mainboard_test;

// The window logs each write under a register index, not the bus address FpgaRegister takes, so
// AdcStalls compares against this value.
constexpr unsigned kAcqCtrlIndex = FPGA_REG_ACQ_CTRL;

// ---------------------------------------------------------------- voltages

struct ShownLine {
    int line;
    const char *text;
    unsigned colour;
};

using VoltageCheck = Checks;

TEST_F(VoltageCheck, ThirteenPointsOfAHealthyBoardAllPass)
{
    Tap(MB_BTN_F1);
    // The blanks after the colon keep the figures in one column: a four-character name such as
    // TP97 takes three, a five-character one such as TP103 takes two. The comparison is exact, so
    // this padding and the two trailing blanks count.
    const ShownLine expected[] = {
        {0, " OK  TP97:   1.07100V  ", kWhite},  {1, " OK  TP103:  1.02200V  ", kWhite},
        {2, " OK  TP109:  1.05400V  ", kWhite},  {3, " OK  TP105:  1.00300V  ", kWhite},
        {4, " OK  TP107:  1.03600V  ", kWhite},  {5, " OK  TP113:  1.03400V  ", kWhite},
        {6, " OK  TP100:  1.00200V  ", kWhite},  {7, " OK  TP99:   1.01200V  ", kWhite},
        {8, " OK  TP57:   1.05100V  ", kWhite},  {9, " OK  TP24:   1.05600V  ", kWhite},
        {10, " OK  TP114:  1.03900V  ", kWhite}, {11, " OK  TP36:   1.03800V  ", kWhite},
        {12, " OK  TP68:   1.04100V  ", kWhite},
    };
    for (const ShownLine &line : expected)
        EXPECT_TRUE(LineShown(line.line, line.text, line.colour)) << line.text;
    EXPECT_TRUE(ButtonLooks(MB_BTN_F1, "enable"));
    // FpgaRegister turns this bus address into index 0x14 / 2 = 10. The value is read after the
    // whole check, so it must also have survived the thirteen readings.
    EXPECT_EQ(FpgaRegister(0x30000014u), 0x0870) << "the supplies' enable written first";
}

// The thirteen points with their limits, both excluded: each point read
// exactly on a limit, one float inside it and one outside, and judged on
// its line. One check shows every point, so six checks try every limit.
TEST_F(VoltageCheck, EveryLimitOfTheTableIsExcludedAndNoFurther)
{
    struct Point {
        uint8_t channel;
        const char *name;
        // The limits are float because one step of nextafter has to be the smallest change the
        // float type can hold. As doubles the neighbours would be far closer and would fall back
        // onto the limit when converted.
        float low, high;
    };
    const Point points[] = {
        {12, "TP97", 1.0190907f, 1.1263633f},  {13, "TP103", 0.972515f, 1.0748849f},
        {14, "TP109", 1.0023469f, 1.107857f},  {15, "TP105", 0.95f, 1.05f},
        {16, "TP107", 0.9831484f, 1.0866376f}, {17, "TP113", 0.9831484f, 1.0866376f},
        {18, "TP100", 0.953115f, 1.0534428f},  {19, "TP99", 0.9625875f, 1.0639124f},
        {20, "TP57", 1.0023469f, 1.107857f},   {22, "TP24", 1.0023469f, 1.107857f},
        {28, "TP114", 0.933732f, 1.1412281f},  {24, "TP36", 0.933732f, 1.1412281f},
        {26, "TP68", 0.933732f, 1.1412281f},
    };
    struct Round {
        const char *what;
        bool high;       // at the high limit, else the low one
        // This is the target handed to nextafter, not a distance. The limits lie between 0.93 and
        // 1.15, so 2 moves a value up one float and -2 moves it down one.
        float direction; // 0: on it; towards it: inside; away: outside
        bool pass;
    };
    const Round rounds[] = {
        {"on the low limit", false, 0.0f, false}, {"inside it", false, 2.0f, true},
        {"below it", false, -2.0f, false},        {"on the high limit", true, 0.0f, false},
        {"inside it", true, -2.0f, true},         {"above it", true, 2.0f, false},
    };
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.what);
        // The expected lines are collected while the supplies are set, so that one tap can judge
        // all thirteen points at once.
        std::vector<std::string> texts;
        for (const Point &point : points) {
            const float limit = round.high ? point.high : point.low;
            // For the low limit 0.95f the neighbours are about 0.00000006 away. All three values
            // print as 0.95000V, so the verdict and the colour alone tell them apart on the
            // screen.
            const float volts =
                round.direction == 0.0f ? limit : std::nextafter(limit, round.direction);
            station().supplies().set(point.channel, volts);
            char text[64];
            // "F." is as wide as "OK", so a failing line keeps its columns. The cast to double
            // changes nothing in the value, as every float is exact as a double.
            snprintf(text, sizeof text,
                     strlen(point.name) == 5 ? " %s  %s:  %7.5fV  " : " %s  %s:   %7.5fV  ",
                     round.pass ? "OK" : "F.", point.name, static_cast<double>(volts));
            texts.push_back(text);
        }
        Tap(MB_BTN_F1);
        // Each round differs from the one before in its verdict or in its voltages, so a line left
        // over from the previous tap cannot match here. From "below it" to "on the high limit"
        // both verdicts are F., but the figures change.
        for (size_t line = 0; line < texts.size(); line++)
            ASSERT_TRUE(
                LineShown(static_cast<int>(line), texts[line], round.pass ? kWhite : kOrange))
                << texts[line];
        // Waiting for the button to be enabled again keeps the next round's supplies and tap from
        // falling into a check that is still running.
        ASSERT_TRUE(ButtonLooks(MB_BTN_F1, "enable"));
    }
}

TEST_F(VoltageCheck, AReadingTheFixtureNeverGaveShowsItsPlaceholder)
{
    station().fixture()->set_fault(simfixture::Fault::Silent, 1);
    Tap(MB_BTN_F1);
    EXPECT_TRUE(LineShown(0, " F.  TP97:   99.99999V  ", kOrange));
    EXPECT_TRUE(LineShown(1, " OK  TP103:  1.02200V  ", kWhite)) << "the next point is read";
}

TEST_F(VoltageCheck, TheLightAndBitOneAreOffForTheLastTwoPoints)
{
    // Bits 0 and 1 are both set beforehand, so finding them clear at the end proves that the check
    // cleared them and did not merely find them so.
    unsigned int uiValue = 0x0003 | FPGA_CTRLOUT_RELEASED;
    ASSERT_EQ(write_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue), 0);
    Tap(MB_BTN_F1);
    // the board's analogue rails are shut down while bit 1 is set
    EXPECT_TRUE(LineShown(11, " OK  TP36:   1.03800V  ", kWhite));
    ASSERT_TRUE(LineShown(12, " OK  TP68:   1.04100V  ", kWhite));
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0003, 0);
}

// ---------------------------------------------------------------- ADC

struct AdcCase {
    // The name becomes part of the test's name, where the framework accepts letters, digits and
    // underscores.
    const char *name;
    uint16_t level; // every sample, without noise
    const char *text;
    unsigned colour;
};

// The framework finds this overload by the argument's type and uses it in its messages. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const AdcCase &c, std::ostream *out)
{
    *out << c.name;
}

class AdcLevels : public Checks, public ::testing::WithParamInterface<AdcCase>
{
};

TEST_P(AdcLevels, AreJudgedByTheMeanOfTheSamples)
{
    // With the noise at 0 every sample equals the level, so the mean is the level itself and a
    // limit can be hit to the single count.
    station().adc_check_input().set(GetParam().level, 0);
    Tap(MB_BTN_F2);
    // The notice and the verdict share one place on the screen, so the notice has to be looked for
    // first, before the verdict replaces it.
    EXPECT_TRUE(ResultShown("Please, wait aboult 10 sec!", kOrange));
    EXPECT_TRUE(ResultShown(GetParam().text, GetParam().colour)) << GetParam().name;
    EXPECT_TRUE(ButtonLooks(MB_BTN_F2, "enable"));
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// The result is (level - 32290) / 33245 * 0.5, and both limits are excluded. 45588 gives 13298 /
// 66490 = 0.200000 and fails, while 45589, one count higher, gives 0.200015 and passes. At the top
// 52237 gives 0.300000 and fails, while 52236 gives 0.299985 and passes. The failing texts end in
// a blank and the passing ones do not.
INSTANTIATE_TEST_SUITE_P(
    Adc, AdcLevels,
    ::testing::Values(AdcCase{"inside", 48900, " OK! result = 0.249812", kWhite},
                      AdcCase{"below", 40000, " not OK! result = 0.115957 ", kOrange},
                      AdcCase{"on_the_low_limit", 45588, " not OK! result = 0.200000 ", kOrange},
                      AdcCase{"just_above_it", 45589, " OK! result = 0.200015", kWhite},
                      AdcCase{"just_below_the_high_limit", 52236, " OK! result = 0.299985", kWhite},
                      AdcCase{"on_the_high_limit", 52237, " not OK! result = 0.300000 ", kOrange}),
    [](const ::testing::TestParamInfo<AdcCase> &info) { return std::string(info.param.name); });

TEST_F(Checks, AHealthyBoardsNoisyInputPasses)
{
    // What the board's input gives the check: the mean of samples 1000 to
    // 1999 of one capture, scaled as the check scales it.
    simboard::AdcCheckInput input;
    // The expected text depends on this separate input yielding the same noise as the station's
    // own, so the whole acquisition is filled even though only 1000 samples of it are used.
    std::vector<uint16_t> samples(4096); // the check's acquisition
    input.fill(samples.data(), static_cast<unsigned>(samples.size()));
    // A thousand 16-bit samples add up to at most 65,535,000, which fits a long of 32 bits as
    // well.
    long sum = 0;
    for (int i = 1000; i < 2000; i++)
        sum += samples[i];
    // The mean and the result are each rounded to float, with the arithmetic between them in
    // double. The text compares six decimals, so a different rounding could change its last digit.
    const float mean = static_cast<float>(static_cast<double>(sum) / 1000.0);
    const float result = static_cast<float>((mean - 32290.0) / 33245.0 * 0.5);
    char text[64];
    snprintf(text, sizeof text, " OK! result = %f", static_cast<double>(result));
    Tap(MB_BTN_F2);
    EXPECT_TRUE(ResultShown(text, kWhite));
}

// An acquisition that never becomes ready, or never done: each wait ends
// at its bound, the check fails and the acquisition is stopped.
class AdcStalls : public Checks, public ::testing::WithParamInterface<fpga_acq_fault>
{
};

TEST_P(AdcStalls, FailWithinTheirBound)
{
    fpga_window_set_acq_fault(&station().window(), GetParam());
    // The count is taken before the tap, so that WritesSince later returns what this check wrote
    // and leaves out the writes made while the program started.
    const unsigned long before = fpga_window_write_count(&station().window());
    const uint64_t start_us = plat_monotonic_us();
    Tap(MB_BTN_F2);
    EXPECT_TRUE(ResultShown(" not OK! no ADC data ", kOrange));
    // The time is taken as soon as the verdict is seen, so that the button and the barrier check
    // do not lengthen it.
    const uint64_t elapsed_ms = (plat_monotonic_us() - start_us) / 1000;
    EXPECT_TRUE(ButtonLooks(MB_BTN_F2, "enable"));
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
    // 1 s of notice, the set-up, then a wait bounded at 2 s.
    EXPECT_GE(elapsed_ms, 3000u);
    // -1 is no value a 16-bit register can hold. If the check never wrote the control register the
    // comparison with 0 fails, instead of passing by default.
    int last_control = -1;
    // The log is in the order of writing and each match overwrites the one before, which leaves
    // the final value: starting the acquisition is allowed as long as a 0 follows.
    for (const fpga_write &write : simboard::WritesSince(station().window(), before))
        if (write.index == kAcqCtrlIndex)
            last_control = write.value;
    EXPECT_EQ(last_control, 0) << "the acquisition is stopped";
}

INSTANTIATE_TEST_SUITE_P(Adc, AdcStalls,
                         ::testing::Values(FPGA_ACQ_NEVER_READY, FPGA_ACQ_NEVER_DONE),
                         [](const ::testing::TestParamInfo<fpga_acq_fault> &info) {
                             // An enumerator would appear as a bare number in the test's name, so
                             // the two faults are spelled out.
                             return std::string(info.param == FPGA_ACQ_NEVER_READY ? "never_ready"
                                                                                   : "never_done");
                         });

// ---------------------------------------------------------------- FPGA

struct DdrCase {
    uint16_t status;
    const char *text;
};

void PrintTo(const DdrCase &c, std::ostream *out)
{
    *out << "status " << c.status;
}

class DdrStatus : public Checks, public ::testing::WithParamInterface<DdrCase>
{
};

// The verdict is white in both outcomes, so the text alone separates good from bad. The console
// lines show how the status was split into its two bits.
TEST_P(DdrStatus, IsGoodWithReadySetAndErrorClear)
{
    SetDdrStatus(GetParam().status);
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F31);
    // The result is kept in a variable until the capture has ended. An assertion that left the
    // test here would leave stdout captured, and a failure message printed meanwhile would land in
    // the captured text.
    const bool shown = ResultShown(GetParam().text, kWhite);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    char expected[64];
    // Status 0x0003, for example, must print iInput = 0003, tmp1 = 0001 and tmp2 = 0001: ready,
    // but with the error bit set as well.
    snprintf(expected, sizeof expected, "iInput = %04x\ntmp1 = %04x\ntmp2 = %04x\n",
             GetParam().status, GetParam().status & 1, (GetParam().status >> 1) & 1);
    EXPECT_NE(console.find(expected), std::string::npos) << console;
}

// Of the four combinations of the two bits just one is good, 0x0001. There is no name function
// here, so the cases are numbered from 0.
INSTANTIATE_TEST_SUITE_P(Ddr, DdrStatus,
                         ::testing::Values(DdrCase{0x0001, "FPGA DDR OK!!"},
                                           DdrCase{0x0000, "FPGA DDR ERROR!!"},
                                           DdrCase{0x0003, "FPGA DDR ERROR!!"},
                                           DdrCase{0x0002, "FPGA DDR ERROR!!"}));

TEST_F(Checks, SpeakerGetsItsToneThenItsStart)
{
    const unsigned long before = fpga_window_write_count(&station().window());
    Tap(MB_BTN_F5);
    ASSERT_TRUE(Eventually([&] { return simboard::SpeakerTone(station().window()) == 0x2800; }));
    // The tone is the first of the two writes, so seeing it does not mean that the start has been
    // written. The enabled button is awaited before the log is read.
    EXPECT_TRUE(ButtonLooks(MB_BTN_F5, "enable"));
    const std::vector<fpga_write> writes = simboard::WritesSince(station().window(), before);
    // The size is asserted, not just expected, because the lines below index the list. It also
    // fails if the check writes any further register.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].index, FPGA_REG_SPEAKER_TONE);
    EXPECT_EQ(writes[0].value, 0x2800);
    EXPECT_EQ(writes[1].index, FPGA_REG_SPEAKER_ENABLE);
    EXPECT_EQ(writes[1].value, 1);
}

// ---------------------------------------------------------------- light

class VisibleLight : public Checks
{
  protected:
    // The FPGA's register writes, as a count QuietFor watches.
    std::function<uint64_t()> RegisterWrites()
    {
        return [this] { return fpga_window_write_count(&station().window()); };
    }
};

TEST_F(VisibleLight, TogglesBitZeroAndLeavesTheModulesBusAlone)
{
    Tap(MB_BTN_F41);
    ASSERT_TRUE(ResultShown("Visible Check!", kWhite));
    EXPECT_TRUE(ButtonLooks(MB_BTN_F41, "enable"));
    ASSERT_TRUE(Eventually([&] { return simboard::VisibleLightOn(station().window()); }));

    // Another of the application's writers sets bit 1 while the light is
    // held.
    ASSERT_EQ(UpdateCtrlOutReg(0, 0x0002, 0, nullptr), 0);
    // The module's EEPROM written and read through the driver meanwhile,
    // its bus on the same register: every read gives what was written.
    std::vector<uint8_t> written(sizeof(OPM_TUNING));
    // The step of 7 is odd, so the values 3, 10, 17 and so on repeat only after 256 bytes, and
    // data shifted by a few bytes would not match.
    for (size_t i = 0; i < written.size(); i++)
        written[i] = static_cast<uint8_t>(i * 7 + 3);
    // Reading and writing both advance the descriptor's position, so it is set back to 0 before
    // the write and before each read.
    ASSERT_EQ(plat_lseek(opticFD, 0, SEEK_SET), 0);
    ASSERT_EQ(plat_write(opticFD, written.data(), written.size()),
              static_cast<ssize_t>(written.size()));
    // Repeated reads give the light's worker several chances to write the shared register in the
    // middle of a transfer.
    for (int i = 0; i < 5; i++) {
        std::vector<uint8_t> record(written.size());
        ASSERT_EQ(plat_lseek(opticFD, 0, SEEK_SET), 0);
        ASSERT_EQ(plat_read(opticFD, record.data(), record.size()),
                  static_cast<ssize_t>(record.size()))
            << "read " << i;
        EXPECT_EQ(record, written) << "read " << i;
    }
    MsecSleep(50); // several of the worker's refreshes
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0003, 0x0003)
        << "the light on and the other writer's bit kept";
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x00F8, 0x00F8) << "the bus lines rest released";

    // The same button switches the light off. Bit 1 was set by the other writer and must survive
    // this, as it survived the refreshes.
    Tap(MB_BTN_F41);
    ASSERT_TRUE(Eventually([&] { return !simboard::VisibleLightOn(station().window()); }));
    EXPECT_TRUE(ButtonLooks(MB_BTN_F41, "enable"));
    // FindText looks once and does not wait, so it comes after the light is off and the button is
    // enabled again.
    EXPECT_TRUE(scenario_.FindText("Visible Check!", kWhite).empty());
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0002, 0x0002) << "bit 1 still untouched";
    EXPECT_TRUE(QuietFor(RegisterWrites(), 10.0, kSpeed)) << "the worker has ended";
}

// Switched off, the light is off when the switch returns: the worker has
// ended, not merely been asked to (it sleeps between refreshes, and would
// otherwise write the register once more after whatever the window does
// next).
TEST_F(VisibleLight, IsOffWhenItsSwitchReturns)
{
    // The switch is called directly instead of through its button, so that the state can be
    // examined the moment it returns.
    ASSERT_EQ(VisibleOnOff(), 0);
    ASSERT_EQ(VisibleOn.load(), 1);
    ASSERT_EQ(VisibleOnOff(), 0);
    EXPECT_EQ(VisibleOn.load(), 0);
    // There is no Eventually here on purpose: waiting would hide a worker that goes off only some
    // time after the switch has returned.
    EXPECT_FALSE(simboard::VisibleLightOn(station().window()));
}

TEST_F(VisibleLight, StaysOnWhenTheWindowIsLeftAndEndsWithTheProgram)
{
    Tap(MB_BTN_F41);
    ASSERT_TRUE(ResultShown("Visible Check!", kWhite));
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    // Still held: when another writer turns it off, it comes back.
    ASSERT_EQ(UpdateCtrlOutReg(0x0001, 0, 0, nullptr), 0);
    EXPECT_TRUE(Eventually([&] { return simboard::VisibleLightOn(station().window()); }));
    testing::internal::CaptureStdout();
    // The capture encloses the whole stop, because the worker's message is printed while the
    // program shuts down.
    EXPECT_EQ(StopProgram(), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("-----cancel thread success!!---"), std::string::npos)
        << "the worker is joined when the program ends";
    EXPECT_FALSE(simboard::VisibleLightOn(station().window())) << "and the light is off";
    EXPECT_TRUE(QuietFor(RegisterWrites(), 10.0, kSpeed)) << "for good";
}

TEST_F(VisibleLight, IsRefreshedAboutEveryTenMillisecondsNotWithoutPause)
{
    // Count and clock are both taken before the tap, so the elapsed time covers every write that
    // is counted.
    const unsigned long writes_before = fpga_window_write_count(&station().window());
    const uint64_t start_us = plat_monotonic_us();
    Tap(MB_BTN_F41);
    ASSERT_TRUE(ResultShown("Visible Check!", kWhite));
    const auto writes = [&] {
        return fpga_window_write_count(&station().window()) - writes_before;
    };
    // Switching on and off alone would not reach 20 writes, so passing this needs repeated
    // refreshes.
    EXPECT_TRUE(Eventually([&] { return writes() > 20; }))
        << "refreshed while on, not only switched on and off: " << writes() << " writes";
    Tap(MB_BTN_F41);
    ASSERT_TRUE(Eventually([&] { return !simboard::VisibleLightOn(station().window()); }));
    ASSERT_TRUE(ButtonLooks(MB_BTN_F41, "enable"));
    // Counted once the worker has been joined and the window is idle.
    ASSERT_TRUE(RunBarrierCheck());
    const uint64_t elapsed_ms = (plat_monotonic_us() - start_us) / 1000;
    // One write is allowed per 10 ms plus 5 for the switching itself: after 500 ms the limit is
    // 55. A worker looping without a pause would exceed it at once.
    EXPECT_LE(writes(), elapsed_ms / 10 + 5) << "in " << elapsed_ms << " ms";
}

} // namespace
