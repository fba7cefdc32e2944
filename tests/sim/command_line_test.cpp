// fctbench-sim's command line as a new user meets it: the real program,
// each bad input refused with one line naming it and the right status, and
// nothing left behind.
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace simtest
{
namespace
{

// The result is the number of newline characters, so text that stops without one is counted short:
// "error" gives 0 and "error\n" gives 1.
size_t Lines(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, HelpPrintsTheUsageAndSucceeds)
{
    // An empty directory to run in, which must still be empty after the help has been printed.
    TempDir dir;
    const ProgramResult result = RunSimulatorProgram({"--help"}, dir.path());
    EXPECT_EQ(result.status, 0);
    // Searching backwards from position 0 finds the text only at the start of the output, which
    // makes this a test for a prefix.
    EXPECT_EQ(result.out.rfind("usage: fctbench-sim", 0), 0u) << result.out;
    for (const char *part :
         {"--root", "--speed", "--seconds", "--strapping", "--headless", "--script", "--shots",
          "--seed", "--random-module", "--fault", "--thermal", "--trace-bus", "--map", "--scale",
          "real time", "module-eeprom-absent"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    // Help that was asked for is normal output, so it belongs on stdout and leaves stderr empty.
    EXPECT_TRUE(result.err.empty());
    EXPECT_TRUE(dir.Contents().empty());
}

// Every refusal: one line on stderr naming the offending argument, status
// 2 (or 1 for a root that cannot be used), nothing on stdout, and nothing
// written into the working directory.
TEST(CommandLine, BadInputIsRefusedInOneLineNamingIt)
{
    // Each row holds the arguments, the exit status and a text the message must contain. For a bad
    // value that text usually includes both the option and the value, such as "--speed 10x", so
    // naming the option alone is not enough. An option missing its value can only be named by
    // itself.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string named;
    } cases[] = {
        {{"--colour"}, 2, "--colour"},
        {{"stray"}, 2, "stray"},
        {{"--headless", "--speed"}, 2, "--speed"},
        {{"--speed", "0"}, 2, "--speed 0"},
        {{"--speed", "-2"}, 2, "--speed -2"},
        {{"--speed", "fast"}, 2, "--speed fast"},
        {{"--speed", "10x"}, 2, "--speed 10x"},
        {{"--speed", "inf"}, 2, "--speed inf"},
        {{"--speed", "nan"}, 2, "--speed nan"},
        {{"--speed", "1e999"}, 2, "--speed 1e999"},
        {{"--seconds", "0"}, 2, "--seconds 0"},
        {{"--seconds", "-1"}, 2, "--seconds -1"},
        {{"--seconds", "soon"}, 2, "--seconds soon"},
        {{"--seconds", "infinity"}, 2, "--seconds infinity"},
        {{"--strapping", "01"}, 2, "--strapping 01"},
        {{"--strapping", "0011"}, 2, "--strapping 0011"},
        {{"--strapping", "012"}, 2, "--strapping 012"},
        {{"--strapping", "abc"}, 2, "--strapping abc"},
        {{"--scale", "3"}, 2, "--scale 3"},
        {{"--seed", "-1"}, 2, "--seed -1"},
        {{"--seed", "4294967296"}, 2, "--seed 4294967296"},
        {{"--fault", "gremlins"}, 2, "--fault gremlins"},
        {{"--fault", "module-eeprom-stuck-page"}, 2, "--fault module-eeprom-stuck-page"},
        {{"--fault", "module-eeprom-stuck-page=512"}, 2, "module-eeprom-stuck-page=512"},
        {{"--fault", "sensor-absent=1"}, 2, "sensor-absent=1"},
        {{"--thermal", "hot"}, 2, "--thermal hot"},
        {{"--thermal", "ramp:20:40:0"}, 2, "--thermal ramp:20:40:0"},
        {{"--thermal", "profile:10=20,5=30"}, 2, "--thermal profile:10=20,5=30"},
        {{"--map", "/dev/fb0=/tmp/screen"}, 2, "--map /dev/fb0=/tmp/screen"},
        {{"--map", "/dev/ttyS0"}, 2, "--map /dev/ttyS0"},
        {{"--map", "/dev/ttyS0="}, 2, "--map /dev/ttyS0="},
        {{"--map", "/dev/ttyS0=/dev/null", "--map", "/dev/ttyS0=/dev/zero"}, 2, "/dev/zero"},
        {{"--headless", "--script", "missing.scn"}, 2, "missing.scn"},
        {{"--headless", "--script", "."}, 2, "."},
        {{"--headless", "--script", "typo.scn"}, 2, "typo.scn:3"},
        {{"--headless", "--root", "file/root"}, 1, "file/root"},
        {{"--headless", "--root", "/proc/fctbench-root"}, 1, "/proc/fctbench-root"},
        {{"--headless", "--root", "/proc/self/fdinfo"}, 1, "/proc/self/fdinfo"},
    };
    // Each row runs the program anew in a directory of its own, so the rows are independent and
    // can be added or reordered freely.
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &argument : c.arguments)
            shown += argument + " ";
        // Without this a failure would not tell which row it belongs to.
        SCOPED_TRACE(shown);
        TempDir dir;
        // Being a regular file, it cannot hold the directory that the file/root row asks for.
        std::ofstream(dir.path() + "/file") << "a file, not a directory\n";
        std::ofstream(dir.path() + "/typo.scn") << "# a script\nwait 10\ntapp 10 10\n";
        // Recorded once the helper files are written, so that they are part of the expected state
        // and only the program's own changes count.
        const std::vector<std::string> before = dir.Contents();

        const ProgramResult result = RunSimulatorProgram(c.arguments, dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Lines(result.err), 1u) << result.err;
        // The whole message is printed on failure, as the missing text alone would not show what
        // the program said instead.
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(result.err.rfind("fctbench-sim: ", 0), 0u) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        // Covers the helper files as well as new ones, so the program may not touch either.
        EXPECT_EQ(dir.Contents(), before);
    }
}

} // namespace
} // namespace simtest
