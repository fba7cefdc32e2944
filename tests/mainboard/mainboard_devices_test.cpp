// The main-board checks of the board's own devices, on the simulated
// board: its EEPROM, power controller, RTC, USB host and SD card.
#include "crc32c.h"
#include "platform/sim/sim_platform.h"
#include "tests/mainboard/mainboard_harness.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace mainboard_test;

// ---------------------------------------------------------------- EEPROM

using BoardEeprom = MainBoardTest;

// Counts the entries of the process's descriptor directory, leaving out "." and "..". The
// descriptor that opendir itself uses is counted too, so the figure is one too high each time,
// which cancels out when two counts are compared.
int OpenDescriptors()
{
    int count = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(fds))
            count += entry->d_name[0] != '.';
        // This releases the directory's own descriptor. Otherwise each count would raise the next
        // one.
        closedir(fds);
    }
    return count;
}

TEST_F(BoardEeprom, PassesAndLeavesItsRecordInPageZero)
{
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F3);
    // The outcome is stored and judged after the capture has ended, so that no failure message
    // ends up in the captured console text.
    const bool shown = ResultShown("Arm Eeprom Check OK!", kWhite);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    EXPECT_NE(console.find("uspagenum = 0\n"), std::string::npos) << console;
    EXPECT_NE(console.find("eeprom iIfSelectFlag = 13\n"), std::string::npos) << console;
    // The simulated cells are read directly, past the program's own reading, so that the test sees
    // what was really stored in the page.
    const std::vector<uint8_t> page = station().board_eeprom().cells(0, 128);
    const std::vector<uint8_t> marker(page.begin(), page.begin() + 4);
    // These four bytes are the number 13 with its low byte first, the same 13 the console reports
    // as iIfSelectFlag.
    EXPECT_EQ(marker, (std::vector<uint8_t>{13, 0, 0, 0}));
    // The CRC covers bytes 0 to 123 and fills bytes 124 to 127, low byte first: 0x11223344 would
    // be stored as 44 33 22 11.
    const uint32_t crc = crc32c(page.data(), 124);
    EXPECT_EQ(
        std::vector<uint8_t>(page.begin() + 124, page.end()),
        (std::vector<uint8_t>{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                              static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)}))
        << "the record carries the CRC of its first 124 bytes";
    EXPECT_TRUE(station().board_eeprom().write_protected()) << "protected again after the write";
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// The first check opens the device and leaves it open, and the two later ones must work through
// that same descriptor. Three things show it: the busy message, the number of open descriptors and
// the write cycles.
TEST_F(BoardEeprom, LaterChecksFindTheDescriptorBusyAndUseIt)
{
    Tap(MB_BTN_F3);
    ASSERT_TRUE(ResultShown("Arm Eeprom Check OK!", kWhite));
    // The barrier check puts its own text in the result's place. Without it the first "Arm Eeprom
    // Check OK!" would still be there and would satisfy the wait after the next tap.
    ASSERT_TRUE(RunBarrierCheck());
    // The count is taken after the first check, so it already includes the descriptor that check
    // opened.
    const int descriptors = OpenDescriptors();
    // Capturing begins after the first check, so the messages counted below come from the two
    // later ones.
    testing::internal::CaptureStdout();
    for (int check = 0; check < 2; check++) {
        Tap(MB_BTN_F3);
        EXPECT_TRUE(ResultShown("Arm Eeprom Check OK!", kWhite));
        EXPECT_TRUE(RunBarrierCheck());
    }
    const std::string console = testing::internal::GetCapturedStdout();
    size_t busy = 0;
    // The search resumes one character after each match and stops at npos, which gives the number
    // of messages and not just whether there was one.
    for (size_t at = console.find("Eeprom busy..\n"); at != std::string::npos;
         at = console.find("Eeprom busy..\n", at + 1))
        busy++;
    EXPECT_EQ(busy, 2u) << console;
    EXPECT_EQ(OpenDescriptors(), descriptors) << "no descriptor opened again";
    // Three checks make three write cycles, so the later checks also write the page again instead
    // of just reading the earlier record.
    EXPECT_EQ(station().board_eeprom().write_cycles(), 3u);
}

struct EepromFault {
    const char *name;
    // A function instead of a plain value, because the cases differ in what they do to the device:
    // remove it, freeze its page, or fill the page and then freeze it.
    std::function<void(simboard::BoardEeprom &)> arrange;
    const char *text;
    unsigned colour;
};

void PrintTo(const EepromFault &c, std::ostream *out)
{
    *out << c.name;
}

class EepromFaults : public MainBoardTest, public ::testing::WithParamInterface<EepromFault>
{
};

// The verdict follows the marker alone: a write that did not take still passes if 13 is read back.
TEST_P(EepromFaults, AreJudgedByTheMarkerReadBack)
{
    // The fault has to be in place before the tap, as the check reads and writes the device as
    // soon as it starts.
    GetParam().arrange(station().board_eeprom());
    Tap(MB_BTN_F3);
    EXPECT_TRUE(ResultShown(GetParam().text, GetParam().colour)) << GetParam().name;
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// A page that keeps what an earlier test run left: the marker, and other
// bytes than the check writes.
void StuckWithMarker(simboard::BoardEeprom &eeprom)
{
    // The filler 0x55 differs from the record the check writes, so comparing the whole page fails
    // even though the marker in bytes 0 to 3 is right.
    std::vector<uint8_t> page(128, 0x55);
    page[0] = 13;
    page[1] = page[2] = page[3] = 0;
    eeprom.set_cells(0, page);
    // The page is filled first and frozen afterwards, so that what it keeps is the content set
    // here.
    eeprom.set_page_stuck(0, true);
}

// A blank page that is stuck does not return the marker and fails like a missing device, while the
// stuck page with the marker passes.
INSTANTIATE_TEST_SUITE_P(
    Eeprom, EepromFaults,
    ::testing::Values(
        EepromFault{"missing", [](simboard::BoardEeprom &e) { e.set_present(false); },
                    "Arm Eeprom Check Error!", kOrange},
        EepromFault{"blank_and_stuck", [](simboard::BoardEeprom &e) { e.set_page_stuck(0, true); },
                    "Arm Eeprom Check Error!", kOrange},
        // The write does not verify, but the marker reads back right.
        EepromFault{"stuck_with_the_marker", StuckWithMarker, "Arm Eeprom Check OK!", kWhite}),
    [](const ::testing::TestParamInfo<EepromFault> &info) { return std::string(info.param.name); });

TEST_F(BoardEeprom, WithoutTheAdapterTheCheckFails)
{
    // The device is removed after the program has started but before the first tap, so it is the
    // check's own open that fails. No marker is read then, and the flag is reported as 0.
    simplat::remove_device("/dev/i2c-1");
    testing::internal::CaptureStdout();
    Tap(MB_BTN_F3);
    const bool shown = ResultShown("Arm Eeprom Check Error!", kOrange);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown);
    EXPECT_NE(console.find("FUN:open--can't open eeprom dev\n"), std::string::npos) << console;
    EXPECT_NE(console.find("eeprom iIfSelectFlag = 0\n"), std::string::npos) << console;
}

// ---------------------------------------------------------------- battery

struct BatteryCase {
    const char *name;
    std::function<void(simboard::PowerController &)> arrange;
    const char *text;
};

// Builds the state of a fitted battery. The other fields keep their defaults, and a case that
// needs no battery clears the flag afterwards.
simboard::PowerState Battery(uint8_t type, uint8_t level)
{
    simboard::PowerState state;
    state.battery = true;
    state.charger_type = type;
    state.level = level;
    return state;
}

void PrintTo(const BatteryCase &c, std::ostream *out)
{
    *out << c.name;
}

class BatteryTexts : public MainBoardTest, public ::testing::WithParamInterface<BatteryCase>
{
};

// Failures are shown in white here as well, so the colour says nothing about the outcome and the
// text has to be compared.
TEST_P(BatteryTexts, AreShownInThePassFont)
{
    GetParam().arrange(station().power());
    Tap(MB_BTN_F51);
    EXPECT_TRUE(ResultShown(GetParam().text, kWhite)) << GetParam().name;
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// The levels sit on both sides of a change of voltage range. Type 0 moves up between 89 and 90,
// from 7.8V-8.4V to 8.3V-8.6V. Type 1 runs the other way: 46 gives the highest range, 47 the next
// lower one, and 149 the lowest. A level above 100 is shown as it is, for example 148%.
INSTANTIATE_TEST_SUITE_P(
    Battery, BatteryTexts,
    ::testing::Values(
        BatteryCase{"type0_89", [](auto &p) { p.set(Battery(0, 89)); },
                    "battery level = 89% [7.8V-8.4V]"},
        BatteryCase{"type0_90", [](auto &p) { p.set(Battery(0, 90)); },
                    "battery level = 90% [8.3V-8.6V]"},
        BatteryCase{"type1_46", [](auto &p) { p.set(Battery(1, 46)); },
                    "battery level = 46% [8.3V-8.6V]"},
        BatteryCase{"type1_47", [](auto &p) { p.set(Battery(1, 47)); },
                    "battery level = 47% [7.8V-8.4V]"},
        BatteryCase{"type1_148", [](auto &p) { p.set(Battery(1, 148)); },
                    "battery level = 148% [6.4V-6.7V]"},
        BatteryCase{"type1_149", [](auto &p) { p.set(Battery(1, 149)); },
                    "battery level = 149% [6.0V-6.4V]"},
        BatteryCase{"no_battery",
                    [](auto &p) {
                        // The level stays at 90, which would give a voltage range if it were used,
                        // so the text proves that the missing battery is decided first.
                        simboard::PowerState state = Battery(0, 90);
                        state.battery = false;
                        p.set(state);
                    },
                    "No PowerDev in K750"},
        BatteryCase{"no_controller",
                    [](auto &p) { p.set_fault(simboard::PowerController::Fault::Absent); },
                    "PowerDev ERROR!"},
        BatteryCase{"silent_controller",
                    [](auto &p) { p.set_fault(simboard::PowerController::Fault::Silent); },
                    "PowerDev Info ERROR!"}),
    [](const ::testing::TestParamInfo<BatteryCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- RTC

using RtcCheck = MainBoardTest;

TEST_F(RtcCheck, ShowsASingleDigitSecondAfterABlank)
{
    // In real time from here, so that the clock stays below ten seconds.
    simplat::set_clock_speed(1.0);
    // The fields follow the C library's conventions: years count from 1900 and months from 0, so
    // month 2 is March and is shown as 03.
    struct tm set = {};
    set.tm_year = 2024 - 1900;
    set.tm_mon = 2;
    set.tm_mday = 9;
    set.tm_hour = 13;
    set.tm_min = 7;
    set.tm_sec = 3;
    station().rtc().set(set);
    Tap(MB_BTN_F61);
    // "RTC  13:07: 3  2024/03/09", or a little later as the clock runs on.
    EXPECT_TRUE(Eventually([&] {
        // The list is built again on each poll, up to the clock's present reading, because the
        // second on the screen may have moved on since the last look.
        for (const std::string &text : RtcTextsBetween(set, station().rtc().now()))
            if (scenario_.TextShownAt(text, kResultX, kResultY, kWhite))
                return text.find(": ", 5) != std::string::npos;
        return false;
    })) << "a second below ten shown after a blank";
}

TEST_F(RtcCheck, AClockThatStoppedOrIsMissingIsAnError)
{
    station().rtc().set_fault(simboard::Rtc::Fault::Stopped);
    Tap(MB_BTN_F61);
    EXPECT_TRUE(ResultShown("RTC ERROR!", kWhite));
    // Both faults give the same text in the same place. The barrier check overwrites the first
    // one, so the second has to come from the second tap.
    ASSERT_TRUE(RunBarrierCheck());
    station().rtc().set_fault(simboard::Rtc::Fault::Absent);
    Tap(MB_BTN_F61);
    EXPECT_TRUE(ResultShown("RTC ERROR!", kWhite));
}

// ---------------------------------------------------------------- USB

struct UsbCase {
    unsigned sticks;
    const char *text;
    unsigned colour;
};

void PrintTo(const UsbCase &c, std::ostream *out)
{
    *out << c.sticks << " sticks";
}

class UsbHosts : public MainBoardTest, public ::testing::WithParamInterface<UsbCase>
{
};

// More than one stick fails just as none does, so the check cannot be a simple test for presence.
TEST_P(UsbHosts, PassOnlyWithExactlyOneStick)
{
    station().usb().set_sticks(GetParam().sticks);
    Tap(MB_BTN_F6);
    // The progress text stands where the verdict will appear, so it must be seen before the
    // verdict is awaited.
    EXPECT_TRUE(ResultShown("Usb Check ......", kWhite));
    EXPECT_TRUE(ResultShown(GetParam().text, GetParam().colour));
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
}

// One stick: ".", ".." and its host, 3 entries; three sticks, 5.
INSTANTIATE_TEST_SUITE_P(Usb, UsbHosts,
                         ::testing::Values(UsbCase{1, "Usb Check OK!", kWhite},
                                           UsbCase{3, "Usb Check Error!", kOrange},
                                           UsbCase{2, "Usb Check Error!", kOrange},
                                           UsbCase{0, "Usb Check Error!", kOrange}),
                         [](const ::testing::TestParamInfo<UsbCase> &info) {
                             // The number of sticks names the case, so two cases with the same
                             // number would clash.
                             return std::to_string(info.param.sticks) + "_sticks";
                         });

// ---------------------------------------------------------------- SD card

struct SdCase {
    const char *name;
    simboard::RemovableMedium::State state;
    const char *text;
    unsigned colour;
};

void PrintTo(const SdCase &c, std::ostream *out)
{
    *out << c.name;
}

class SdCards : public MainBoardTest, public ::testing::WithParamInterface<SdCase>
{
};

TEST_P(SdCards, AreWrittenToWhenTheyCanBe)
{
    station().sd_card().set(GetParam().state);
    Tap(MB_BTN_F71);
    EXPECT_TRUE(ResultShown(GetParam().text, GetParam().colour)) << GetParam().name;
    // Besides the shield, this ensures that the check has finished before the card's directory is
    // examined.
    EXPECT_TRUE(RunBarrierCheck()) << "the shield is off again";
    struct stat test_file;
    // stat returns 0 when the file exists. The path leads to the directory behind the simulated
    // card, so the result does not depend on the card being mounted.
    const bool written =
        stat((station().sd_card().files() + "/sdcardtest").c_str(), &test_file) == 0;
    // One comparison covers both directions: the file must exist on the card that is present, and
    // must not exist for the absent or the write-protected one.
    EXPECT_EQ(written, GetParam().state == simboard::RemovableMedium::State::Present)
        << "the test file stays on a card that takes it";
}

INSTANTIATE_TEST_SUITE_P(
    Sd, SdCards,
    ::testing::Values(
        SdCase{"present", simboard::RemovableMedium::State::Present, "Check SDcard OK!", kWhite},
        SdCase{"absent", simboard::RemovableMedium::State::Absent, "NO SDcard!", kOrange},
        SdCase{"write_protected", simboard::RemovableMedium::State::ReadOnly, "Write Error!",
               kOrange}),
    [](const ::testing::TestParamInfo<SdCase> &info) { return std::string(info.param.name); });

} // namespace
