// The program from switching on to shutting down, on the simulated
// instrument: its console lines, the first window, and what it does when
// something it needs is missing.
#include "app/optical/apd_break.h"
#include "app/program/program_entry.h"
#include "platform/sim/sim_platform.h"
#include "tests/program/program_harness.h"

#include <dirent.h>

#include <chrono>
#include <cstdlib>

#include <string>
#include <thread>

namespace
{

using program_test::kWhite;
using program_test::ProgramTest;

// Threads of this process, to see that the program leaves none behind.
int ThreadCount()
{
    int iCount = 0;
    if (DIR *pTasks = opendir("/proc/self/task")) {
        while (dirent *pEntry = readdir(pTasks))
            iCount += pEntry->d_name[0] != '.';
        closedir(pTasks);
    }
    return iCount;
}

// Whether the process is back to `iCount` threads. A joined thread's task
// may linger for a moment (under an emulator the host thread ends after the
// guest's join has returned); a thread left running never goes.
bool ThreadsBackTo(int iCount)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() != iCount) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

using StartUp = ProgramTest;

TEST_F(StartUp, ConsoleLinesComeInOrderThenTheMainMenuIsShown)
{
    const int iThreadsBefore = ThreadCount();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartProgram());
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/main_menu.png"));
    EXPECT_EQ(StopProgram(), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    const size_t ok = console.find("OPMTestInit ok\n");
    const size_t create = console.find("Create window\n");
    ASSERT_NE(ok, std::string::npos) << console;
    ASSERT_NE(create, std::string::npos) << console;
    EXPECT_LT(ok, create);
    EXPECT_NE(console.find("BmpFileDirectory = /app/fct/bitmap/\n", create), std::string::npos);
    EXPECT_EQ(console.find("OPMTestInit failed"), std::string::npos);
    EXPECT_TRUE(ThreadsBackTo(iThreadsBefore)) << "the program leaves no thread behind";
}

TEST_F(StartUp, TheBreakdownSamplesAreFreedWhenTheProgramEnds)
{
    ASSERT_TRUE(StartProgram());
    // As the APD adjust window leaves them for the rest of the run.
    pApd_Break_Para = static_cast<APD_BREAK_PARA *>(calloc(1, sizeof(APD_BREAK_PARA)));
    EXPECT_EQ(StopProgram(), 0);
    EXPECT_EQ(pApd_Break_Para, nullptr);
}

TEST_F(StartUp, AModuleThatCannotBeOpenedIsReportedAndTheMenuStillComes)
{
    simplat::remove_command("insmod /lib/modules/2.6.30/mod_lightio.ko");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(StopProgram(), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("OPMTestInit failed\n"), std::string::npos);
    EXPECT_LT(console.find("OPMTestInit failed\n"), console.find("Create window\n"));
}

// What start-up cannot do without, and how it says so.
struct MissingPart {
    const char *name;
    std::function<void()> remove;
    const char *message;
};

void PrintTo(const MissingPart &c, std::ostream *out)
{
    *out << c.name;
}

class MissingParts : public ProgramTest, public ::testing::WithParamInterface<MissingPart>
{
};

TEST_P(MissingParts, EndTheProgramWithAClearMessage)
{
    GetParam().remove();
    const int iThreadsBefore = ThreadCount();
    testing::internal::CaptureStderr();
    scenario_.StartProgram([] { return FctbenchMain(0, nullptr); });
    // Generous: start-up takes seconds under an emulator on a busy machine,
    // and a program that ends returns at once.
    const bool bEnded = scenario_.ProgramEnded(60.0);
    const int iStatus = StopProgram();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bEnded) << "the program ends by itself";
    EXPECT_NE(iStatus, 0);
    EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
    EXPECT_TRUE(ThreadsBackTo(iThreadsBefore));
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, MissingParts,
    ::testing::Values(
        MissingPart{"font", [] { unlink(simplat::host_path("/app/fct/font/unicode.fnt").c_str()); },
                    "fctbench: cannot start without the font /app/fct/font/unicode.fnt\n"},
        MissingPart{"touch", [] { simplat::remove_device("/dev/event2"); },
                    "fctbench: cannot start without the touch screen /dev/event2\n"},
        MissingPart{"framebuffer", [] { simplat::remove_device("/dev/fb0"); },
                    "fctbench: cannot start without the framebuffer /dev/fb0\n"}),
    [](const ::testing::TestParamInfo<MissingPart> &info) { return std::string(info.param.name); });

TEST_F(StartUp, WithoutAKeypadTheProgramRunsOnTouchAlone)
{
    simplat::remove_command("insmod /lib/modules/2.6.30/mod_keyscan.ko");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenMainBoardWindow()) << "touches still work";
    EXPECT_EQ(StopProgram(), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("DefaultKeypadThread"), std::string::npos)
        << "no keypad thread was started";
}

} // namespace
