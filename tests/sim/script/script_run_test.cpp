// A script run by the real program: every expectation held gives status
// 0; the first one that fails is named with its line and reason, the
// screen of that moment is kept, and nothing after it runs.
#include "sim/screen/png_image.h"
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace simtest
{
namespace
{

TEST(ScriptRun, TheFirstFailedExpectationEndsTheRunWithItsLineAndAScreenshot)
{
    // The main menu's colour at the middle of the screen, as its reference
    // screen shows it.
    std::string error;
    const auto menu = simscreen::ReadPng(FCT_MAIN_MENU_REFERENCE, error);
    ASSERT_TRUE(menu) << error;
    char colour[16];
    snprintf(colour, sizeof(colour), "#%06X", menu->at(400, 240));

    TempDir dir;
    std::ofstream(dir.path() + "/check.scn")
        << "wait-text \"Welcome to K750_FCT !\" 20 458\n"
        << "expect-pixel 400 240 " << colour << "\n"
        << "# the text shown cut inside a word is not the text\n"
        << "expect-text \"Welcome to K750_FC\" 20 458\n"
        << "shot never\n";
    const ProgramResult result =
        RunSimulatorProgram({"--headless", "--speed", "10", "--root", "root", "--shots", "shots",
                             "--script", "check.scn"},
                            dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("fctbench-sim: check.scn:4: expect-text \"Welcome to K750_FC\" "
                              "20 458: \"Welcome to K750_FC\" is not shown at 20 458"),
              std::string::npos)
        << result.err;
    const std::string failure = dir.path() + "/shots/failure-line-4.png";
    const auto shown = simscreen::ReadPng(failure, error);
    ASSERT_TRUE(shown) << error;
    EXPECT_EQ(shown->rgb, menu->rgb) << "the screen at the failure: the main menu";
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/shots/never.png"));
}

// The README shows a script; a newcomer runs it as printed.
TEST(ScriptRun, TheReadmesExampleRunsAsPrinted)
{
    std::ifstream readme(FCT_README);
    ASSERT_TRUE(readme) << FCT_README;
    std::string line;
    std::string block;
    std::string example;
    bool inside = false;
    bool plain = false; // a block without a language: the script
    while (std::getline(readme, line)) {
        if (line.rfind("```", 0) != 0) {
            block += line + "\n";
            continue;
        }
        if (inside && plain && block.find("wait-text") != std::string::npos)
            example = block;
        plain = !inside && line == "```";
        inside = !inside;
        block.clear();
    }
    ASSERT_FALSE(example.empty()) << "no script in the README";

    TempDir dir;
    std::ofstream(dir.path() + "/example.scn") << example;
    const ProgramResult result =
        RunSimulatorProgram({"--headless", "--speed", "20", "--root", "root", "--shots", "shots",
                             "--script", "example.scn"},
                            dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/shots/summary.png"));
}

} // namespace
} // namespace simtest
