// fctbench-sim's command line as a new user meets it: the real program,
// each bad input refused with one line naming it and the right status, and
// nothing left behind.
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace simtest
{
namespace
{

// Counts line ends, not lines of text, so a message without its final newline counts as 0 and
// fails a check for exactly one line.
size_t Lines(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, HelpPrintsTheUsageAndSucceeds)
{
    // The program runs with this fresh directory as its working directory, so anything it leaves
    // behind shows up in Contents.
    TempDir dir;
    const ProgramResult result = RunSimulatorProgram({"--help"}, dir.path());
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(result.out.rfind("usage: fctbench-sim", 0), 0u) << result.out;
    // Looks for each part anywhere in the text, so the help can be reworded or reordered without
    // breaking the test, but an option cannot drop out of it unnoticed.
    for (const char *part :
         {"--root", "--speed", "--seconds", "--strapping", "--headless", "--script", "--shots",
          "--seed", "--random-module", "--fault", "--thermal", "--trace-bus", "--map", "--scale",
          "real time", "module-eeprom-absent"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    EXPECT_TRUE(result.err.empty());
    EXPECT_TRUE(dir.Contents().empty());
}

// What a case leaves in the working directory before the program runs: a
// root whose files may be damaged, a folder, a file outside the root.
void Make(const std::string &path, size_t bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\xff');
}

// The full image size used by the EEPROM rows. The damaged ones are made 100 bytes too long, half
// as long or empty. Rows whose refusal has another cause use this exact size, so that the size
// cannot be what is refused.
const size_t kImage = 65536;

// Every refusal: one line on stderr naming the offending argument or file,
// status 2 (an option the rules refuse) or 1 (a root, file, place or
// device that cannot be used), nothing on stdout, and nothing in the
// working directory changed: no file made, none rewritten (its bytes are
// compared), the instrument's files under the root left as they were.
TEST(CommandLine, BadInputIsRefusedInOneLineNamingIt)
{
    // Rows without preparation need a callable that does nothing, because calling an empty
    // std::function throws.
    const std::function<void(const std::string &)> nothing = [](const std::string &) {};
    // Each row gives the arguments, the expected exit status, a text that must occur in the
    // message, and a step that prepares the directory. Numeric rows sit on or past a limit: 1e999
    // overflows a double, and 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit number
    // holds. Where --map names one device twice, the message must show the second target,
    // /dev/zero.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string named;
        std::function<void(const std::string &dir)> before;
    } cases[] = {
        {{"--colour"}, 2, "--colour", nothing},
        {{"stray"}, 2, "stray", nothing},
        {{"--headless", "--speed"}, 2, "--speed", nothing},
        {{"--speed", "0"}, 2, "--speed 0", nothing},
        {{"--speed", "-2"}, 2, "--speed -2", nothing},
        {{"--speed", "fast"}, 2, "--speed fast", nothing},
        {{"--speed", "10x"}, 2, "--speed 10x", nothing},
        {{"--speed", "inf"}, 2, "--speed inf", nothing},
        {{"--speed", "nan"}, 2, "--speed nan", nothing},
        {{"--speed", "1e999"}, 2, "--speed 1e999", nothing},
        {{"--seconds", "0"}, 2, "--seconds 0", nothing},
        {{"--seconds", "-1"}, 2, "--seconds -1", nothing},
        {{"--seconds", "soon"}, 2, "--seconds soon", nothing},
        {{"--seconds", "infinity"}, 2, "--seconds infinity", nothing},
        {{"--strapping", "01"}, 2, "--strapping 01", nothing},
        {{"--strapping", "0011"}, 2, "--strapping 0011", nothing},
        {{"--strapping", "012"}, 2, "--strapping 012", nothing},
        {{"--strapping", "abc"}, 2, "--strapping abc", nothing},
        {{"--scale", "3"}, 2, "--scale 3", nothing},
        {{"--seed", "-1"}, 2, "--seed -1", nothing},
        {{"--seed", "4294967296"}, 2, "--seed 4294967296", nothing},
        {{"--fault", "gremlins"}, 2, "--fault gremlins", nothing},
        {{"--fault", "module-eeprom-stuck-page"}, 2, "--fault module-eeprom-stuck-page", nothing},
        {{"--fault", "module-eeprom-stuck-page=512"}, 2, "module-eeprom-stuck-page=512", nothing},
        {{"--fault", "sensor-absent=1"}, 2, "sensor-absent=1", nothing},
        {{"--thermal", "hot"}, 2, "--thermal hot", nothing},
        {{"--thermal", "ramp:20:40:0"}, 2, "--thermal ramp:20:40:0", nothing},
        {{"--thermal", "profile:10=20,5=30"}, 2, "--thermal profile:10=20,5=30", nothing},
        {{"--map", "/dev/fb0=/tmp/screen"}, 2, "--map /dev/fb0=/tmp/screen", nothing},
        {{"--map", "/dev/ttyS0"}, 2, "--map /dev/ttyS0", nothing},
        {{"--map", "/dev/ttyS0="}, 2, "--map /dev/ttyS0=", nothing},
        {{"--map", "/dev/ttyS0=/dev/null", "--map", "/dev/ttyS0=/dev/zero"},
         2,
         "/dev/zero",
         nothing},
        {{"--headless", "--script", "missing.scn"}, 2, "missing.scn", nothing},
        {{"--headless", "--script", "."}, 2, ".", nothing},
        {{"--headless", "--script", "typo.scn"}, 2, "typo.scn:3", nothing},
        {{"--headless", "--root", "file/root"}, 1, "file/root", nothing},
        {{"--headless", "--root", "/proc/fctbench-root"}, 1, "/proc/fctbench-root", nothing},
        {{"--headless", "--root", "/proc/self/fdinfo"}, 1, "/proc/self/fdinfo", nothing},
        // Bounds the clock can represent.
        {{"--speed", "1e15"}, 2, "--speed 1e15", nothing},
        {{"--speed", "0.001"}, 2, "--speed 0.001", nothing},
        {{"--seconds", "1e308"}, 2, "--seconds 1e308", nothing},
        // Fault numbers the models do not have.
        {{"--fault", "supply-low=11"}, 2, "supply-low=11", nothing},
        {{"--fault", "receiver-channel-dead=6302"}, 2, "receiver-channel-dead=6302", nothing},
        // Places and devices checked before the instrument starts.
        {{"--headless", "--trace-bus", "nodir/bus.vcd"}, 1, "nodir/bus.vcd", nothing},
        {{"--headless", "--trace-bus", "traces"},
         1,
         "--trace-bus traces",
         [](const std::string &dir) { std::filesystem::create_directory(dir + "/traces"); }},
        {{"--headless", "--root", "root", "--trace-bus", "root/sim/opm_eeprom.bin"},
         2,
         "root/sim/opm_eeprom.bin",
         [](const std::string &dir) { Make(dir + "/root/sim/opm_eeprom.bin", kImage); }},
        {{"--headless", "--map", "/dev/ttyS0=missing-adapter"}, 1, "missing-adapter", nothing},
        {{"--headless", "--map", "/dev/keyb0=missing-fifo"}, 1, "missing-fifo", nothing},
        {{"--headless", "--script", "fine.scn", "--shots", "file/shots"}, 1, "file/shots", nothing},
        // The instrument's files are the user's data: refused, never rewritten.
        {{"--headless", "--root", "root"},
         1,
         "opm_eeprom.bin",
         [](const std::string &dir) { Make(dir + "/root/sim/opm_eeprom.bin", kImage + 100); }},
        {{"--headless", "--root", "root"},
         1,
         "opm_eeprom.bin",
         [](const std::string &dir) { Make(dir + "/root/sim/opm_eeprom.bin", kImage / 2); }},
        {{"--headless", "--root", "root"},
         1,
         "opm_eeprom.bin",
         [](const std::string &dir) { Make(dir + "/root/sim/opm_eeprom.bin", 0); }},
        {{"--headless", "--root", "root"},
         1,
         "mainboard_eeprom.bin",
         [](const std::string &dir) { Make(dir + "/root/sim/mainboard_eeprom.bin", 100); }},
        {{"--headless", "--root", "root"},
         1,
         "k750fpga_XIN_LX16.bin",
         [](const std::string &dir) { Make(dir + "/root/app/fct/k750fpga_XIN_LX16.bin", 10); }},
        {{"--headless", "--root", "root"},
         1,
         "a link out of the instrument root",
         [](const std::string &dir) {
             // The target has the full size, so only its place outside the root can cause the
             // refusal.
             Make(dir + "/outside.bin", kImage);
             // Creating a symlink does not create its parent directories, so they come first.
             std::filesystem::create_directories(dir + "/root/sim");
             // A relative link is resolved from the directory holding it: from root/sim, two steps
             // up lead to the working directory, where outside.bin lies.
             std::filesystem::create_symlink("../../outside.bin", dir + "/root/sim/opm_eeprom.bin");
         }},
    };
    // Every row gets its own directory and its own run of the program, so no row can be affected
    // by what an earlier one prepared.
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &argument : c.arguments)
            shown += argument + " ";
        // Attaches the arguments to every failure in this pass, since the checks below are the
        // same for all rows.
        SCOPED_TRACE(shown);
        TempDir dir;
        // A regular file where the rows file/root and file/shots need a directory, so neither path
        // can be created.
        std::ofstream(dir.path() + "/file") << "a file, not a directory\n";
        // The misspelt command is on the third line, and the row expects typo.scn:3, so comment
        // lines count in the numbering.
        std::ofstream(dir.path() + "/typo.scn") << "# a script\nwait 10\ntapp 10 10\n";
        // A script with no mistake in it, so that the row using it is refused for its --shots
        // place and not for the script.
        std::ofstream(dir.path() + "/fine.scn") << "wait 10\nshot never\n";
        c.before(dir.path());
        // Taken after the row's own preparation and before the program starts. Any earlier, and
        // the prepared files would look like changes made by the program.
        const std::vector<std::string> before = dir.Contents();

        const ProgramResult result = RunSimulatorProgram(c.arguments, dir.path());
        // The checks are EXPECT and not ASSERT, so one wrong row shows everything wrong with it
        // and the remaining rows still run.
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Lines(result.err), 1u) << result.err;
        // A substring search: the message may say more around the name, but it must contain the
        // text exactly as the row gives it.
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        // The message has to begin with the program's name, again tested as a prefix at position
        // 0.
        EXPECT_EQ(result.err.rfind("fctbench-sim: ", 0), 0u) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        // Compares the whole listing, so a file that was added, removed or altered fails the row.
        EXPECT_EQ(dir.Contents(), before);
    }
}

} // namespace
} // namespace simtest
