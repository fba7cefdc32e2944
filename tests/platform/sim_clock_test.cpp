#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{

using RealClock = std::chrono::steady_clock;

double RealSecondsOf(void (*wait)())
{
    const auto start = RealClock::now();
    wait();
    return std::chrono::duration<double>(RealClock::now() - start).count();
}

void SleepFifthOfASecond()
{
    plat_sleep_us(200000);
}

void SelectFifthOfASecond()
{
    struct timeval timeout = {0, 200000};
    plat_select(0, nullptr, nullptr, nullptr, &timeout);
}

// Real time of the same simulated wait at speed 1 and at speed 10, as a
// ratio: about 10, with a wide margin for a loaded machine.
TEST(SimClock, WaitsAreShorterInProportionToTheSpeed)
{
    for (auto wait : {SleepFifthOfASecond, SelectFifthOfASecond}) {
        double at_speed_1;
        double at_speed_10;
        {
            simplat::ScopedInstrument instrument(1.0);
            at_speed_1 = RealSecondsOf(wait);
        }
        {
            simplat::ScopedInstrument instrument(10.0);
            const uint64_t before = plat_monotonic_us();
            at_speed_10 = RealSecondsOf(wait);
            EXPECT_GE(plat_monotonic_us() - before, 200000u)
                << "the code sees the time it asked for";
        }
        EXPECT_GE(at_speed_1, 0.2);
        const double ratio = at_speed_1 / at_speed_10;
        EXPECT_GT(ratio, 4.0);
        EXPECT_LT(ratio, 25.0);
    }
}

TEST(SimClock, SelectGivesBackTheTimeLeftInSimulatedTime)
{
    simplat::ScopedInstrument instrument(10.0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ends[0], &readable);
    struct timeval timeout = {5, 0};
    EXPECT_EQ(plat_select(ends[0] + 1, &readable, nullptr, nullptr, &timeout), 1);
    EXPECT_GT(timeout.tv_sec * 1000000 + timeout.tv_usec, 4500000)
        << "ready at once: nearly all of the 5 s remain";
    close(ends[0]);
    close(ends[1]);
}

TEST(SimClock, ChangingSpeedKeepsTimeContinuous)
{
    simplat::ScopedInstrument instrument(100.0);
    struct timeval wall_before;
    plat_gettimeofday(&wall_before);
    const uint64_t before = plat_monotonic_us();
    plat_sleep_us(1000000); // 10 ms of real time
    simplat::set_clock_speed(1.0);
    const uint64_t after = plat_monotonic_us();
    EXPECT_GE(after - before, 1000000u);
    EXPECT_LT(after - before, 5000000u) << "no jump when the speed changes";
    EXPECT_EQ(simplat::clock_speed(), 1.0);

    struct timeval wall_after;
    plat_gettimeofday(&wall_after);
    EXPECT_GE(wall_after.tv_sec - wall_before.tv_sec, 1) << "wall time runs on the same clock";
}

// A clock that only counts: an hour of waits passes at once and exactly;
// a select finds what is ready without time passing, and waits out its
// whole time-out when nothing is.
TEST(SimClock, CountingClockMovesOnlyByTheWaits)
{
    simplat::ScopedInstrument instrument(1.0);
    simplat::set_counting_clock();
    EXPECT_TRUE(simplat::clock_is_counting());
    const uint64_t start = plat_monotonic_us();
    const double real = RealSecondsOf([] {
        for (int i = 0; i < 3600; i++)
            plat_sleep_us(1000000);
    });
    EXPECT_LT(real, 1.0);
    EXPECT_EQ(plat_monotonic_us() - start, 3600000000u);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ends[0], &readable);
    struct timeval timeout = {5, 0};
    EXPECT_EQ(plat_select(ends[0] + 1, &readable, nullptr, nullptr, &timeout), 0);
    EXPECT_EQ(plat_monotonic_us() - start, 3605000000u) << "nothing ready: the 5 s passed";
    EXPECT_EQ(timeout.tv_sec * 1000000 + timeout.tv_usec, 0);

    ASSERT_EQ(write(ends[1], "x", 1), 1);
    FD_SET(ends[0], &readable);
    timeout = {5, 0};
    EXPECT_EQ(plat_select(ends[0] + 1, &readable, nullptr, nullptr, &timeout), 1);
    EXPECT_EQ(timeout.tv_sec, 5);
    EXPECT_EQ(plat_monotonic_us() - start, 3605000000u) << "ready at once: no time passed";
    close(ends[0]);
    close(ends[1]);

    simplat::set_clock_speed(1.0);
    EXPECT_FALSE(simplat::clock_is_counting());
    const uint64_t after = plat_monotonic_us();
    EXPECT_GE(after - start, 3605000000u) << "real time goes on from the counted time";
    EXPECT_LT(after - start, 3610000000u);
}

} // namespace
