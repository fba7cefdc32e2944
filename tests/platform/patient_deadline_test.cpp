#include "platform/sim/patient_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Real seconds from just before the deadline is set until it has passed.
double SecondsUntilPassed(double seconds, double longest_seconds)
{
    const auto start = std::chrono::steady_clock::now();
    simplat::PatientDeadline deadline(seconds, longest_seconds);
    while (!deadline.Passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With more of this process's threads ready to run than there are
// processors, they wait for one, and the deadline waits with them up to
// its longest. The kernel counts a thread's wait only once it runs again,
// which on a loaded host can be a tenth of a second later: half a second
// gives every spinner its turns.
TEST(PatientDeadline, IsPushedBackByThreadsWaitingForAProcessor)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; i++)
        spinners.emplace_back([&stop] {
            while (!stop)
                ;
        });
    const double waited = SecondsUntilPassed(0.5, 1.0);
    stop = true;
    for (std::thread &spinner : spinners)
        spinner.join();
    EXPECT_GE(waited, 1.0);
}

TEST(PatientDeadline, PassesAfterItsRealTimeWhenNothingWaits)
{
    EXPECT_GE(SecondsUntilPassed(0.05, 1.0), 0.05);
}

} // namespace
