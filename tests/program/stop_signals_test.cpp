// The instrument's program is stopped by SIGTERM or SIGINT through its
// exit flag, as the system's shutdown and the service console stop it.
#include "app/program/stop_signals.h"
#include "gui/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{

bool ExitFlagSetWithin(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (GetExitFlag() != 1) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class StopSignals : public ::testing::TestWithParam<int>
{
};

TEST_P(StopSignals, SetTheExitFlagAndLeaveTheProcessRunning)
{
    ASSERT_EQ(InitExitFlag(), 0);
    ASSERT_EQ(WatchStopSignals(), 0);
    // Sent to the process, as the shutdown sends it: any thread may be
    // picked, and every one has the signal blocked.
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    EXPECT_TRUE(ExitFlagSetWithin(std::chrono::seconds(10)));
    StopWatchingSignals();
    // A second signal after the watcher has gone is still blocked, not the
    // process's end: the flag stays as it was.
    SetExitFlag(0);
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    EXPECT_EQ(GetExitFlag(), 0);
    sigset_t Pending;
    sigpending(&Pending);
    EXPECT_TRUE(sigismember(&Pending, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, StopSignals, ::testing::Values(SIGTERM, SIGINT));

} // namespace
