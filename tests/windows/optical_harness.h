// The optical windows in the whole program on the simulated instrument and
// its test station: opened from the main menu through the optical menu,
// driven through the touch panel and read back from the screen.
#pragma once

#include "include/opm_tuning.h"
#include "tests/program/program_harness.h"

#include <string>

namespace windows_test
{

using program_test::kOrange;
using program_test::kPressedText;
using program_test::kWhite;

// The optical menu's icons, by number.
struct MenuIcon {
    unsigned x, y; // the icon's top-left corner
    const char *label;
    const char *bitmap;
    const char *pressed;
    const char *title; // of the window it opens
};
extern const MenuIcon kMenuIcons[6]; // 1 to 5; 0 unused

class OpticalTest : public program_test::ProgramTest
{
  protected:
    explicit OpticalTest(double speed = kSpeed) : ProgramTest(speed) {}

    // Starts the program and opens the optical menu from the main menu.
    bool OpenOpticalMenu();
    // From the optical menu, the window behind icon `icon` (1 to 5).
    bool OpenFromMenu(int icon);
    // Both at once.
    bool OpenWindow(int icon) { return OpenOpticalMenu() && OpenFromMenu(icon); }

    // Whether `text` is shown in a left-aligned label at (x, y), w x h,
    // carried over to the next line wherever a glyph would pass the right
    // edge; lines below the label's bottom are not drawn.
    bool ShowsWrapped(const std::string &text, unsigned x, unsigned y, unsigned w, unsigned h,
                      unsigned colour = kWhite)
    {
        return Eventually([&] { return WrappedShown(text, x, y, w, h, colour); });
    }
    // The same, now.
    bool WrappedShown(const std::string &text, unsigned x, unsigned y, unsigned w, unsigned h,
                      unsigned colour = kWhite) const;
    // Whether a function button shows `bitmap` with its label in `colour`
    // centred over it (label 95 wide at `label_x`, 9 below the button).
    bool ButtonShows(unsigned x, unsigned y, const char *bitmap, const std::string &label,
                     unsigned label_x, unsigned colour = kWhite);
    bool InfoLineShows(const std::string &text) { return ShowsText(text, 20, 458); }

    simstation::Station &station() { return scenario_.station(); }

    // The tuning record through the driver, as another program would
    // store or read it (the program has loaded the driver).
    static bool StoreRecord(const OPM_TUNING &Tunning);
    static bool ReadRecord(OPM_TUNING &Tunning);
    // Whether the module's EEPROM file holds the record's 96 bytes.
    bool EepromFileHolds(const OPM_TUNING &Tunning) const;
};

} // namespace windows_test
