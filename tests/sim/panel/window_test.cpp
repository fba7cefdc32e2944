// The window as a person uses it: fctbench-sim on a private X server,
// clicked and typed into with xdotool; what the window shows is compared
// with the instrument's own screen, scaled, and closing the window ends
// the program cleanly.
#include "sim/screen/bmp_oracle.h"
#include "tests/sim/program_run.h"
#include "tests/sim/panel/x_server.h"
#include "sim/scenario/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace simtest
{
namespace
{

constexpr unsigned kScale = 2;

// A command's standard output, trimmed.
std::string Output(const std::string &command)
{
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A shot appears under its name whole.
bool WaitForFile(const std::string &path, double seconds)
{
    return scenario::WaitUntil([&] { return std::filesystem::exists(path); }, seconds);
}

simscreen::RgbImage Png(const std::string &path)
{
    std::string error;
    std::optional<simscreen::RgbImage> image = simscreen::ReadPng(path, error);
    EXPECT_TRUE(image) << error;
    return image ? *image : simscreen::RgbImage{};
}

// Pixels of the window that differ from the screen shown at kScale.
unsigned Differences(const simscreen::RgbImage &window, const simscreen::RgbImage &screen)
{
    if (window.width != screen.width * kScale || window.height != screen.height * kScale)
        return window.width * window.height + 1;
    unsigned differ = 0;
    for (unsigned y = 0; y < window.height; y++)
        for (unsigned x = 0; x < window.width; x++)
            if (!simscreen::SameAtPanelPrecision(window.at(x, y),
                                                 screen.at(x / kScale, y / kScale)))
                differ++;
    return differ;
}

class PanelWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(x_.started()) << "Xvfb could not be started";
        std::ofstream(dir_.path() + "/window.scn")
            << "wait-text \"Welcome to K750_FCT !\" 20 458\n"
               "shot menu\n"
               "wait-text \"K750 Mainboard FCT !\" 20 458 600000\n"
               "shot mainboard\n"
               "wait-text \"Clock\" 600000\n"
               "shot keycheck\n";
        sim_ = std::make_unique<SimulatorProcess>(
            std::vector<std::string>{"--root", "root", "--shots", "shots", "--speed", "4",
                                     "--scale", std::to_string(kScale), "--script", "window.scn"},
            dir_.path(), std::vector<std::string>{"DISPLAY=" + x_.name()});
    }

    std::string Shot(const char *name) const { return dir_.path() + "/shots/" + name + ".png"; }

    // The window, once it shows the main menu; 0 when it never does.
    XWindowId ShownWindow() const
    {
        if (!WaitForFile(Shot("menu"), 300))
            return 0;
        const std::string found = Xdotool("search --sync --onlyvisible --name '^fctbench-sim$'");
        return static_cast<XWindowId>(strtoul(found.c_str(), nullptr, 10));
    }

    std::string Xdotool(const std::string &arguments) const
    {
        return Output("DISPLAY=" + x_.name() + " xdotool " + arguments + " 2>&1");
    }

    // Clicks at a pixel of the instrument's screen.
    void Click(XWindowId window, unsigned x, unsigned y) const
    {
        Xdotool("mousemove --window " + std::to_string(window) + " " +
                std::to_string(x * kScale + 1) + " " + std::to_string(y * kScale + 1) + " click 1");
    }

    // Whether the window shows, at a pixel of the instrument's screen, the
    // pixel (px, py) of a supplied bitmap.
    bool ShowsBitmapPixel(XWindowId window, unsigned x, unsigned y, const char *bitmap, unsigned px,
                          unsigned py)
    {
        std::string error;
        const auto picture =
            simscreen::ReadBmpPixels(dir_.path() + "/root/app/fct/bitmap/" + bitmap, error);
        const auto shown = x_.Capture(window);
        return picture && shown &&
               simscreen::SameAtPanelPrecision(shown->at(x * kScale, y * kScale),
                                               picture->at(px, py));
    }

    bool WaitUntilShows(XWindowId window, unsigned x, unsigned y, const char *bitmap, unsigned px,
                        unsigned py)
    {
        return scenario::WaitUntil([&] { return ShowsBitmapPixel(window, x, y, bitmap, px, py); },
                                   15.0);
    }

    // Whether the window comes to show the screenshot, pixel for pixel at
    // twice its size: the window presents a screen a moment after the
    // simulator has taken it.
    bool WaitUntilPresents(XWindowId window, const std::string &shot)
    {
        const simscreen::RgbImage screen = Png(shot);
        return scenario::WaitUntil(
            [&] {
                const auto shown = x_.Capture(window);
                return shown && Differences(*shown, screen) == 0;
            },
            15.0);
    }

    XServer x_;
    TempDir dir_;
    std::unique_ptr<SimulatorProcess> sim_;
};

TEST_F(PanelWindow, ShowsTheScreenTakesClicksAndKeysAndClosesCleanly)
{
    const XWindowId window = ShownWindow();
    ASSERT_NE(window, 0u);

    EXPECT_TRUE(WaitUntilPresents(window, Shot("menu"))) << "the main menu, at x2";

    // The main-board icon: only the application opens that window.
    Click(window, 240, 210);
    ASSERT_TRUE(WaitForFile(Shot("mainboard"), 300)) << "the click never reached the application";
    EXPECT_TRUE(WaitUntilPresents(window, Shot("mainboard"))) << "the main-board window, at x2";

    // Key Check, then F1 held down on the PC's keyboard: the F1 key's
    // picture (at 30, 150) takes its pressed look, and its normal one
    // when the key is let go. Its right edge is clear of the label.
    Click(window, 487, 241);
    ASSERT_TRUE(WaitForFile(Shot("keycheck"), 300));
    ASSERT_TRUE(ShowsBitmapPixel(window, 135, 180, "enter_unpress.bmp", 105, 30));
    Xdotool("keydown --window " + std::to_string(window) + " F1");
    EXPECT_TRUE(WaitUntilShows(window, 135, 180, "enter_press.bmp", 105, 30));
    Xdotool("keyup --window " + std::to_string(window) + " F1");
    EXPECT_TRUE(WaitUntilShows(window, 135, 180, "enter_unpress.bmp", 105, 30));

    ASSERT_TRUE(x_.RequestClose(window));
    const ProgramResult result = sim_->Wait(300);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("fctbench-sim: stopped cleanly"), std::string::npos) << result.out;
}

// Another X client destroys the window: the program ends as if the window
// had been closed, not on an X error.
TEST(PanelOutside, AWindowDestroyedFromOutsideEndsTheRunCleanly)
{
    XServer x;
    ASSERT_TRUE(x.started()) << "Xvfb could not be started";
    TempDir dir;
    SimulatorProcess sim({"--root", "root", "--speed", "4"}, dir.path(), {"DISPLAY=" + x.name()});
    const std::string found =
        Output("DISPLAY=" + x.name() + " xdotool search --sync --onlyvisible --name " +
               "'^fctbench-sim$' 2>&1");
    const XWindowId window = static_cast<XWindowId>(strtoul(found.c_str(), nullptr, 10));
    ASSERT_NE(window, 0u) << found;
    x.Destroy(window);
    const ProgramResult result = sim.Wait(300);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("fctbench-sim: stopped cleanly"), std::string::npos) << result.out;
}

// A DISPLAY naming no X server: said, and the run goes on headless.
TEST(PanelDisplay, AStaleDisplayRunsHeadless)
{
    TempDir dir;
    SimulatorProcess sim({"--root", "root", "--speed", "4", "--seconds", "2"}, dir.path(),
                         {"DISPLAY=:4711"});
    const ProgramResult result = sim.Wait(120);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("cannot connect to the X display :4711: running headless"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("fctbench-sim: stopped cleanly"), std::string::npos) << result.out;
}

} // namespace
} // namespace simtest
