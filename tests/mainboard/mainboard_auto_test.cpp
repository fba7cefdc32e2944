// The automatic run: the ten checks one after another, then the summary
// of what they left, on a healthy board and on a failing one.
#include "sim/board/fpga_outputs.h"
#include "tests/mainboard/mainboard_harness.h"

#include <ctime>
#include <string>
#include <vector>

namespace
{

using namespace mainboard_test;

struct SummaryLine {
    int line;
    std::string text;
    unsigned colour;
};

class AutoRun : public Checks
{
  protected:
    // Runs Auto and gives what the program printed meanwhile.
    std::string RunAuto()
    {
        testing::internal::CaptureStdout();
        Press(MB_BTN_F52);
        EXPECT_TRUE(ButtonLooks(MB_BTN_F52, "active"));
        scenario_.Release();
        // The summary's first line comes last but one: the run is over
        // once the button shows its released look again.
        const bool ended =
            Eventually([&] {
                return scenario_.TextShownAt("Voltage Check OK!", kLineX, LineY(0), kWhite) ||
                       scenario_.TextShownAt("Voltage Check ERROR!", kLineX, LineY(0), kOrange);
            }) &&
            ButtonLooks(MB_BTN_F52, "enable");
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << console;
        return console;
    }
    void ExpectSummary(const std::vector<SummaryLine> &lines)
    {
        for (const SummaryLine &line : lines)
            EXPECT_TRUE(LineShown(line.line, line.text, line.colour))
                << "line " << line.line << ": " << line.text;
    }
    // The RTC's text on line 5, for a reading between `set` and now.
    bool RtcLineShown(const struct tm &set)
    {
        for (const std::string &text : RtcTextsBetween(set, station().rtc().now()))
            if (scenario_.TextShownAt(text, kLineX, LineY(5), kWhite))
                return true;
        return false;
    }
    static struct tm Noon()
    {
        struct tm set = {};
        set.tm_year = 2015 - 1900;
        set.tm_mon = 5;
        set.tm_mday = 29;
        set.tm_hour = 12;
        return set;
    }
};

TEST_F(AutoRun, ChecksAHealthyBoardInOrderAndSumsItUp)
{
    station().rtc().set(Noon());
    const std::string console = RunAuto();
    ExpectSummary({
        {0, "Voltage Check OK!", kWhite},
        {1, "Arm Eeprom Check OK!", kWhite},
        {2, "Usb Check OK!", kWhite},
        {3, " OK  TP105:  1.00300V  ", kWhite}, // the voltage check's fourth line
        {4, "battery level = 95% [8.3V-8.6V]", kWhite},
        {6, "FPGA DDR Check OK!", kWhite},
        {7, "ADC Check OK!", kWhite},
        {8, "SDcard Check OK!", kWhite},
    });
    EXPECT_TRUE(RtcLineShown(Noon())) << "line 5: the RTC's text";
    // The checks that print, in their turn; the others show above that
    // they ran.
    size_t at = 0;
    for (const char *mark : {"eeprom iIfSelectFlag = ", "opticFD = ", "iInput = ",
                             "-----create thread success!!---", "ucStateDc = ", "time 12, 0, "}) {
        const size_t found = console.find(mark, at);
        EXPECT_NE(found, std::string::npos) << mark << " after " << at;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_TRUE(simboard::VisibleLightOn(station().window()))
        << "the light is on when the run ends";
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

TEST_F(AutoRun, SumsUpAFailingBoardWithTheFontsOfTheSummary)
{
    // A good RTC reading first: the run's failing one keeps it.
    station().rtc().set(Noon());
    Tap(MB_BTN_F61);
    ASSERT_TRUE(Eventually([&] {
        for (const std::string &text : RtcTextsBetween(Noon(), station().rtc().now()))
            if (scenario_.TextShownAt(text, kResultX, kResultY, kWhite))
                return true;
        return false;
    }));
    ASSERT_TRUE(RunBarrierCheck());

    station().supplies().set(15, 0.5f); // TP105
    station().board_eeprom().set_present(false);
    station().usb().set_sticks(3);
    station().power().set_fault(simboard::PowerController::Fault::Absent);
    station().rtc().set_fault(simboard::Rtc::Fault::Stopped);
    SetDdrStatus(FPGA_DDR_CALIBRATED | FPGA_DDR_ERROR);
    station().adc_check_input().set(40000, 0);
    station().sd_card().set(simboard::RemovableMedium::State::Absent);
    RunAuto();
    ExpectSummary({
        {0, "Voltage Check ERROR!", kOrange},
        {1, "Arm Eeprom Check ERROR!", kOrange},
        {2, "Usb Check ERROR!", kOrange},
        {3, " F.  TP105:  0.50000V  ", kOrange},
        {4, "PowerDev ERROR!", kWhite},
        {6, "FPGA DDR Check ERROR!", kOrange},
        {7, "ADC Check not OK!", kOrange},
        {8, "SDcard Check ERROR!", kOrange},
    });
    EXPECT_TRUE(RtcLineShown(Noon())) << "line 5 keeps the last good reading";
}

} // namespace
