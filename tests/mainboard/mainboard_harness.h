// The main-board window reached through the program's main menu, with its
// buttons by name and its data area read back from the screen.
#pragma once

#include "app/mainboard/mainboard_view.h"
#include "tests/program/program_harness.h"

#include <ctime>
#include <string>
#include <vector>

namespace mainboard_test
{

using program_test::kOrange;
using program_test::kPressedText;
using program_test::kWhite;

struct ButtonSpot {
    unsigned x, y; // the picture's corner; 105 x 53
    const char *text;
};
// In MainBoardButton order.
extern const ButtonSpot kButtonSpots[MB_BTN_COUNT];

// Result line k's place.
constexpr unsigned kLineX = 25;
constexpr unsigned LineY(int k)
{
    return 35 + 20 * static_cast<unsigned>(k);
}
// The single result text's place.
constexpr unsigned kResultX = 60, kResultY = 220;

class MainBoardTest : public program_test::ProgramTest
{
  protected:
    explicit MainBoardTest(double speed = kSpeed) : ProgramTest(speed) {}

    // Starts the program and opens the window.
    void SetUp() override;

    void Tap(MainBoardButton button);
    void Press(MainBoardButton button);
    // The button's picture and label show the look: "enable", "disable" or
    // "active" (pressed).
    bool ButtonLooks(MainBoardButton button, const std::string &look);
    // Taps Connect and waits for the outcome on the info line.
    bool Connect();
    // The single result text, exactly, in the given colour.
    bool ResultShown(const std::string &text, unsigned colour)
    {
        return ShowsText(text, kResultX, kResultY, colour);
    }
    bool LineShown(int k, const std::string &text, unsigned colour)
    {
        return ShowsText(text, kLineX, LineY(k), colour);
    }
    simstation::Station &station() { return scenario_.station(); }
    // An FPGA register by its bus address, as the FPGA holds it.
    uint16_t FpgaRegister(unsigned address);
    // The DDR memory's status inputs (bit 0 calibrated, bit 1 error).
    void SetDdrStatus(uint16_t status);
    // A check that always answers, to see that every touch before it has
    // been taken: the DDR check on a board whose DDR is good. Returns once
    // the window's thread is idle again.
    bool RunBarrierCheck();
};

// Every text the RTC check can show for the clock's readings from `from`
// to `to`, one a second: the board's clock runs on while a test waits.
std::vector<std::string> RtcTextsBetween(const struct tm &from, const struct tm &to);

// The window with the fixture connected, so that every check can run.
class Checks : public MainBoardTest
{
  protected:
    void SetUp() override;
};

} // namespace mainboard_test
