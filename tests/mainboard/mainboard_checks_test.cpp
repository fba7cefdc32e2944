// The main-board checks run from their buttons on the simulated instrument:
// what each one measures through the fixture, the FPGA and the file
// system, and what it shows.
#include "app/optical/opm_registers.h"
#include "gui/thread.h"
#include "include/opm_tuning.h"
#include "platform/platform.h"
#include "sim/hw/fpga_window.h"
#include "tests/mainboard/mainboard_harness.h"

#include <fcntl.h>

#include <string>
#include <vector>

namespace
{

using namespace mainboard_test;

constexpr unsigned kCtrlOutIndex = 0x01;
constexpr unsigned kAcqCtrlIndex = 0x17;

class Checks : public MainBoardTest
{
  protected:
    void SetUp() override
    {
        MainBoardTest::SetUp();
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(ShowsText("Connect success!!!", 20, 458));
    }

    // Every write the FPGA window remembers, oldest first.
    std::vector<fpga_write> Writes()
    {
        const fpga_window &window = station().window();
        std::vector<fpga_write> writes;
        fpga_write write;
        for (unsigned long n = FPGA_WRITE_TRACE; n-- > 0;)
            if (fpga_window_recent_write(&window, n, &write))
                writes.push_back(write);
        return writes;
    }
    unsigned long WriteCount()
    {
        return __atomic_load_n(&station().window().write_count, __ATOMIC_RELAXED);
    }
};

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
    EXPECT_EQ(FpgaRegister(0x30000014u), 0x0870) << "the supplies' enable written first";
}

// Each point's limits are excluded: a reading exactly on one fails.
struct Seam {
    const char *name;
    uint8_t channel;
    float volts;
    int line;
    const char *text;
    unsigned colour;
};

class VoltageSeams : public Checks, public ::testing::WithParamInterface<Seam>
{
};

TEST_P(VoltageSeams, ShowTheMarkAndFontOfTheirSide)
{
    const Seam &seam = GetParam();
    station().supplies().set(seam.channel, seam.volts);
    Tap(MB_BTN_F1);
    EXPECT_TRUE(LineShown(seam.line, seam.text, seam.colour)) << seam.name;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, VoltageSeams,
    ::testing::Values(
        Seam{"TP105_at_its_low_limit", 15, 0.95f, 3, " F.  TP105:  0.95000V  ", kOrange},
        Seam{"TP105_just_above_it", 15, 0.95000005f, 3, " OK  TP105:  0.95000V  ", kWhite},
        Seam{"TP97_at_its_high_limit", 12, 1.1263633f, 0, " F.  TP97:   1.12636V  ", kOrange},
        Seam{"TP97_just_below_it", 12, 1.1263632f, 0, " OK  TP97:   1.12636V  ", kWhite},
        Seam{"TP68_far_out", 26, 3.3f, 12, " F.  TP68:   3.30000V  ", kOrange}),
    [](const ::testing::TestParamInfo<Seam> &info) { return std::string(info.param.name); });

TEST_F(VoltageCheck, AReadingTheFixtureNeverGaveShowsItsPlaceholder)
{
    station().fixture().set_fault(simfixture::Fault::Silent, 1);
    Tap(MB_BTN_F1);
    EXPECT_TRUE(LineShown(0, " F.  TP97:   99.99999V  ", kOrange));
    EXPECT_TRUE(LineShown(1, " OK  TP103:  1.02200V  ", kWhite)) << "the next point is read";
}

TEST_F(VoltageCheck, TheLightAndBitOneAreOffForTheLastTwoPoints)
{
    unsigned int uiValue = 0x0003 | FPGA_CTRLOUT_RELEASED;
    ASSERT_EQ(write_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue), 0);
    Tap(MB_BTN_F1);
    ASSERT_TRUE(LineShown(12, " OK  TP68:   1.04100V  ", kWhite));
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0003, 0);
}

// ---------------------------------------------------------------- ADC

// What the ADC input gives, as the FPGA captures it: the level on samples
// 1000 to 1999, which the check averages, and nonsense around them.
struct AdcInput {
    uint16_t level;
};

void CaptureLevel(void *ctx, uint16_t *samples, unsigned int count)
{
    const auto *input = static_cast<const AdcInput *>(ctx);
    for (unsigned int i = 0; i < count; i++)
        samples[i] = i >= 1000 && i < 2000 ? input->level : 0xFFFF;
}

struct AdcCase {
    const char *name;
    uint16_t level;
    const char *text;
    unsigned colour;
};

class AdcLevels : public Checks, public ::testing::WithParamInterface<AdcCase>
{
  protected:
    AdcInput input_{};
};

TEST_P(AdcLevels, AreJudgedByTheMeanOfTheMiddleSamples)
{
    input_.level = GetParam().level;
    station().window().capture_ctx = &input_;
    station().window().capture = CaptureLevel;
    Tap(MB_BTN_F2);
    EXPECT_TRUE(ResultShown("Please, wait aboult 10 sec!", kOrange));
    EXPECT_TRUE(ResultShown(GetParam().text, GetParam().colour)) << GetParam().name;
    EXPECT_TRUE(ButtonLooks(MB_BTN_F2, "enable"));
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
    station().window().capture = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Adc, AdcLevels,
    ::testing::Values(AdcCase{"inside", 48900, " OK! result = 0.249812", kWhite},
                      AdcCase{"below", 40000, " not OK! result = 0.115957 ", kOrange},
                      AdcCase{"on_the_low_limit", 45588, " not OK! result = 0.200000 ", kOrange},
                      AdcCase{"just_above_it", 45589, " OK! result = 0.200015", kWhite},
                      AdcCase{"just_below_the_high_limit", 52236, " OK! result = 0.299985", kWhite},
                      AdcCase{"on_the_high_limit", 52237, " not OK! result = 0.300000 ", kOrange}),
    [](const ::testing::TestParamInfo<AdcCase> &info) { return std::string(info.param.name); });

uint64_t FrozenClock()
{
    return 0;
}

TEST_F(Checks, AnAdcThatNeverGetsReadyFailsWithinItsBound)
{
    // With its clock stopped the FPGA never reports the acquisition ready.
    station().window().now_us = FrozenClock;
    Tap(MB_BTN_F2);
    EXPECT_TRUE(ResultShown(" not OK! no ADC data ", kOrange));
    EXPECT_TRUE(ButtonLooks(MB_BTN_F2, "enable"));
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
    const std::vector<fpga_write> writes = Writes();
    bool stopped = false;
    for (const fpga_write &write : writes)
        if (write.index == kAcqCtrlIndex)
            stopped = write.value == 0;
    EXPECT_TRUE(stopped) << "the acquisition is stopped";
    station().window().now_us = plat_monotonic_us;
}

// ---------------------------------------------------------------- FPGA

struct DdrCase {
    uint16_t status;
    const char *text;
};

class DdrStatus : public Checks, public ::testing::WithParamInterface<DdrCase>
{
};

TEST_P(DdrStatus, IsGoodWithReadySetAndErrorClear)
{
    SetFpgaRegister(0x30000032u, GetParam().status);
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F31);
    const bool shown = ResultShown(GetParam().text, kWhite);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    char expected[64];
    snprintf(expected, sizeof expected, "iInput = %04x\ntmp1 = %04x\ntmp2 = %04x\n",
             GetParam().status, GetParam().status & 1, (GetParam().status >> 1) & 1);
    EXPECT_NE(console.find(expected), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(Ddr, DdrStatus,
                         ::testing::Values(DdrCase{0x0001, "FPGA DDR OK!!"},
                                           DdrCase{0x0000, "FPGA DDR ERROR!!"},
                                           DdrCase{0x0003, "FPGA DDR ERROR!!"},
                                           DdrCase{0x0002, "FPGA DDR ERROR!!"}));

TEST_F(Checks, SpeakerGetsItsToneThenItsStart)
{
    Tap(MB_BTN_F5);
    ASSERT_TRUE(ButtonLooks(MB_BTN_F5, "enable"));
    ASSERT_TRUE(Eventually([&] { return FpgaRegister(0x30000082u) == 1; }));
    const std::vector<fpga_write> writes = Writes();
    ASSERT_GE(writes.size(), 2u);
    const fpga_write &tone = writes[writes.size() - 2];
    const fpga_write &start = writes.back();
    EXPECT_EQ(tone.index, 0x42);
    EXPECT_EQ(tone.value, 0x2800);
    EXPECT_EQ(start.index, 0x41);
    EXPECT_EQ(start.value, 1);
}

// ---------------------------------------------------------------- light

using VisibleLight = Checks;

TEST_F(VisibleLight, TogglesBitZeroAndLeavesTheModulesBusAlone)
{
    Tap(MB_BTN_F41);
    ASSERT_TRUE(ResultShown("Visible Check!", kWhite));
    EXPECT_TRUE(ButtonLooks(MB_BTN_F41, "enable"));
    ASSERT_TRUE(Eventually([&] { return (FpgaRegister(FPGA_CTRLOUT_REG) & 1) == 1; }));

    // Another writer of the register sets bit 1 while the light is held.
    unsigned int uiValue = 0;
    ASSERT_EQ(read_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue), 0);
    uiValue |= 0x0002;
    ASSERT_EQ(write_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue), 0);
    // The module's EEPROM written and read through the driver meanwhile,
    // its bus on the same register: every read gives what was written.
    std::vector<uint8_t> written(sizeof(OPM_TUNING));
    for (size_t i = 0; i < written.size(); i++)
        written[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(plat_lseek(opticFD, 0, SEEK_SET), 0);
    ASSERT_EQ(plat_write(opticFD, written.data(), written.size()),
              static_cast<ssize_t>(written.size()));
    for (int i = 0; i < 5; i++) {
        std::vector<uint8_t> record(written.size());
        ASSERT_EQ(plat_lseek(opticFD, 0, SEEK_SET), 0);
        ASSERT_EQ(plat_read(opticFD, record.data(), record.size()),
                  static_cast<ssize_t>(record.size()))
            << "read " << i;
        EXPECT_EQ(record, written) << "read " << i;
    }
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0003, 0x0003)
        << "the light on and the other writer's bit kept";
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x00F8, 0x00F8) << "the bus lines rest released";

    // The worker refreshes the light about every 10 ms of instrument time,
    // rather than rewriting the register without pause.
    const unsigned long writes_before = WriteCount();
    const uint64_t start_us = plat_monotonic_us();
    MsecSleep(200);
    const uint64_t elapsed_ms = (plat_monotonic_us() - start_us) / 1000;
    EXPECT_LE(WriteCount() - writes_before, elapsed_ms / 10 + 5);
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0003, 0x0003);

    Tap(MB_BTN_F41);
    ASSERT_TRUE(Eventually([&] { return (FpgaRegister(FPGA_CTRLOUT_REG) & 1) == 0; }));
    EXPECT_TRUE(ButtonLooks(MB_BTN_F41, "enable"));
    EXPECT_TRUE(scenario_.FindText("Visible Check!", kWhite).empty());
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 0x0002, 0x0002) << "bit 1 still untouched";
}

// ---------------------------------------------------------------- EEPROM

TEST_F(Checks, WithoutItsEepromTheBoardFailsTheEepromCheck)
{
    simplat::remove_device("/dev/i2c-1");
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F3);
    const bool shown = ResultShown("Arm Eeprom Check Error!", kOrange);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    EXPECT_NE(console.find("FUN:open--can't open eeprom dev\n"), std::string::npos) << console;
    EXPECT_NE(console.find("eeprom iIfSelectFlag = 0\n"), std::string::npos) << console;
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// ---------------------------------------------------------------- Auto

TEST_F(Checks, AutoRunsTheTenChecksInOrderAndSumsThemUp)
{
    AdcInput input{48900};
    station().window().capture_ctx = &input;
    station().window().capture = CaptureLevel;
    SetFpgaRegister(0x30000032u, 0x0001);
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F52);
    const bool ended =
        ButtonLooks(MB_BTN_F52, "enable") && LineShown(0, "Voltage Check OK!", kWhite);
    const ShownLine summary[] = {
        {0, "Voltage Check OK!", kWhite},
        {1, "Arm Eeprom Check ERROR!", kOrange},
        {2, "Usb Check ERROR!", kOrange},
        {3, " OK  TP105:  1.00300V  ", kWhite}, // the voltage check's fourth line
        {4, "PowerDev ERROR!", kWhite},
        {6, "FPGA DDR Check ERROR!", kOrange},
        {7, "ADC Check OK!", kWhite},
        {8, "SDcard Check ERROR!", kOrange},
    };
    for (const ShownLine &line : summary)
        EXPECT_TRUE(LineShown(line.line, line.text, line.colour)) << line.text;
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    // The checks that print, in turn; the others show in the summary that
    // they ran.
    size_t at = 0;
    for (const char *mark : {"eeprom iIfSelectFlag = ", "opticFD = ", "iInput = ",
                             "-----create thread success!!---"}) {
        const size_t found = console.find(mark, at);
        EXPECT_NE(found, std::string::npos) << mark << " after " << at;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(FpgaRegister(FPGA_CTRLOUT_REG) & 1, 1) << "the light is on when the run ends";
    station().window().capture = nullptr;
}

} // namespace
