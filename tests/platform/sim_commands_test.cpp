/*
 * Checks the simulated shell: plat_system and plat_popen compare the whole command string with
 * those added to the instrument and run the matching handler. Its return value becomes the exit
 * code, and the text it sets is what the pipe delivers. The commands go with their
 * ScopedInstrument, so each test adds its own.
 */
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

namespace
{

TEST(SimCommands, RegisteredCommandsRunTheirHandler)
{
    simplat::ScopedInstrument instrument;
    int exports = 0;
    simplat::add_command("echo 72 > /sys/class/gpio/export",
                         [&](const std::string &, std::string &) {
                             ++exports;
                             return 0;
                         });
    simplat::add_command("cat /sys/class/gpio/gpio72/value",
                         [](const std::string &, std::string &out) {
                             out = "1\n";
                             return 0;
                         });
    simplat::add_command("insmod /lib/modules/2.6.30/absent.ko",
                         [](const std::string &, std::string &) { return 1; });

    const int status = plat_system("echo 72 > /sys/class/gpio/export");
    // The status is packed as system() packs it, so the exit code has to be taken out with
    // WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(WEXITSTATUS(plat_system("insmod /lib/modules/2.6.30/absent.ko")), 1);

    FILE *out = plat_popen("cat /sys/class/gpio/gpio72/value", "r");
    ASSERT_NE(out, nullptr);
    char line[8] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "1\n");
    EXPECT_EQ(plat_pclose(out), 0);
}

TEST(SimCommands, AnythingElseIsRefused)
{
    simplat::ScopedInstrument instrument;
    simplat::add_command("sync", [](const std::string &, std::string &) { return 0; });
    // "sync; reboot" and "sync " begin with the registered command: a match by prefix or after
    // trimming would let them through.
    for (const char *command : {"rm -rf /", "sync; reboot", "sync ", ""}) {
        // Cleared each round, so that EPERM cannot be left over from the command before.
        errno = 0;
        EXPECT_EQ(plat_system(command), -1) << command;
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(plat_popen(command, "r"), nullptr) << command;
    }
    EXPECT_EQ(plat_popen("sync", "w"), nullptr) << "only output is read from commands";
    EXPECT_EQ(plat_system(nullptr), -1);
}

TEST(SimCommands, TeardownForgetsCommands)
{
    {
        simplat::ScopedInstrument instrument;
        simplat::add_command("sync", [](const std::string &, std::string &) { return 0; });
        EXPECT_EQ(plat_system("sync"), 0);
    }
    simplat::ScopedInstrument fresh;
    // The second instrument starts with no commands, although the first had the same one.
    EXPECT_EQ(plat_system("sync"), -1);
}

} // namespace
