// The instrument's whole program on the simulated instrument and its test
// station, driven through the touch panel and keypad and read back from
// the screen. Leaves the fixture disconnected when it goes.
#pragma once

#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace program_test
{

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kOrange = 0xF8A800;
constexpr unsigned kPressedText = 0x3C3028;

class ProgramTest : public ::testing::Test
{
  protected:
    // Fast enough that the program's waits cost little, slow enough that
    // its polling threads leave the machine to the test.
    static constexpr double kSpeed = 25.0;

    explicit ProgramTest(double speed = kSpeed);
    ~ProgramTest() override;

    // Runs the program and waits until the main menu is shown.
    bool StartProgram();
    // The program's status once it has shut down.
    int StopProgram() { return scenario_.StopProgram(); }

    // Generous: sanitizer builds on a loaded machine are many times slower.
    static bool Eventually(const std::function<bool()> &condition, double real_seconds = 30.0)
    {
        return scenario::WaitUntil(condition, real_seconds);
    }
    // Every screen the program draws is looked at: a text shown for a
    // moment is seen however fast the clock runs or however busy the host.
    static bool Appears(const std::function<bool()> &on_screen, double real_seconds = 30.0)
    {
        return scenario::Scenario::WaitForScreen(on_screen, real_seconds);
    }
    // The same through a watch kept across several waits and the touches
    // between them.
    static bool Appears(simplat::ScreenWatch &watch, const std::function<bool()> &on_screen,
                        double real_seconds = 30.0)
    {
        return scenario::Scenario::WaitForScreen(watch, on_screen, real_seconds);
    }
    bool ShowsText(const std::string &text, unsigned x, unsigned y, unsigned colour = kWhite)
    {
        return Appears([&] { return scenario_.TextShownAt(text, x, y, colour); });
    }
    bool ShowsTitle(const std::string &title)
    {
        return Appears([&] { return scenario_.TextCentredIn(title, 0, 5, 800, kWhite); });
    }
    bool ShowsPicture(const std::string &bitmap, unsigned x, unsigned y, unsigned w, unsigned h)
    {
        return Appears([&] { return scenario_.PictureShownAt(bitmap, x, y, w, h); });
    }

    // Whether `count` (commands a worker sends: register writes, fixture
    // bytes) stays the same over `instrument_seconds` of the instrument's
    // time, then runs the clock at `speed` again: a worker that was told to
    // end sends nothing more. The stretch is run in some 0.6 s of real
    // time, so that a worker that still ran would wake many times even on a
    // busy machine. Fails also when that time never passes.
    static ::testing::AssertionResult QuietFor(const std::function<uint64_t()> &count,
                                               double instrument_seconds, double speed);

    // Taps (x, y) once the screen takes touches there: no input shield
    // (a component on a raised layer) lies over it.
    void Touch(unsigned x, unsigned y);

    // Does `action` (a touch) and waits until another window has been
    // painted and taken the input, with `title` shown.
    bool Navigate(const std::function<void()> &action, const std::string &title);
    // The back button of the window shown, to the window titled `title`.
    bool Back(const std::string &title);

    // From the main menu to the main-board window, through its icon.
    bool OpenMainBoardWindow();

    scenario::Scenario scenario_;
};

} // namespace program_test
