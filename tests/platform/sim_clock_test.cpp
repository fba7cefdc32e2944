#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

namespace
{

void SleepFifthOfASecond()
{
    plat_sleep_us(200000);
}

void SelectFifthOfASecond()
{
    struct timeval timeout = {0, 200000};
    plat_select(0, nullptr, nullptr, nullptr, &timeout);
}

// The instrument time a stretch of code takes, with the real time just
// inside and just outside it: at `speed` the instrument time lies between
// the two times the speed, however late the host ran the thread.
struct Bracket {
    uint64_t instrument_us;
    uint64_t real_inside_us;
    uint64_t real_outside_us;

    template <typename Code> static Bracket Of(Code &&code)
    {
        const uint64_t outside_from = simplat::real_monotonic_us();
        const uint64_t instrument_from = plat_monotonic_us();
        const uint64_t inside_from = simplat::real_monotonic_us();
        code();
        const uint64_t inside_to = simplat::real_monotonic_us();
        const uint64_t instrument_to = plat_monotonic_us();
        const uint64_t outside_to = simplat::real_monotonic_us();
        return {instrument_to - instrument_from, inside_to - inside_from,
                outside_to - outside_from};
    }
    // Within a microsecond of rounding a reading.
    void ExpectRunAt(double speed) const
    {
        EXPECT_GE(instrument_us + 2, speed * static_cast<double>(real_inside_us));
        EXPECT_LE(instrument_us, speed * static_cast<double>(real_outside_us) + 2);
    }
};

// A simulated wait takes the instrument time it asked for, on a clock
// that runs at the speed: its real time is that time divided by the speed.
TEST(SimClock, WaitsAreShorterInProportionToTheSpeed)
{
    for (auto wait : {SleepFifthOfASecond, SelectFifthOfASecond}) {
        for (double speed : {1.0, 10.0}) {
            simplat::ScopedInstrument instrument(speed);
            const Bracket taken = Bracket::Of(wait);
            EXPECT_GE(taken.instrument_us, 200000u) << "the code sees the time it asked for";
            taken.ExpectRunAt(speed);
        }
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
    const Bracket taken = Bracket::Of([] {
        plat_sleep_us(1000000); // 10 ms of real time
        simplat::set_clock_speed(1.0);
    });
    EXPECT_GE(taken.instrument_us, 1000000u);
    EXPECT_LE(taken.instrument_us, 100.0 * static_cast<double>(taken.real_outside_us) + 2)
        << "no jump when the speed changes";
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
    const Bracket taken = Bracket::Of([] {
        for (int i = 0; i < 3600; i++)
            plat_sleep_us(1000000);
    });
    EXPECT_LT(taken.real_inside_us, 60000000u) << "an hour of waits passes without waiting";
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
