// The RTC and the power controller, opened and read the way the RTC and
// battery checks do it.
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/board/power_controller.h"
#include "sim/board/rtc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/rtc.h>

#include <cerrno>
#include <vector>

namespace
{

using simboard::PowerController;
using simboard::PowerState;
using simboard::Rtc;

// Runs the clock tests at 100 times real speed, so a simulated minute costs 0.6 s. The instrument
// is declared before the Rtc, so it is set up first and torn down last, and the device lives
// wholly within it. ReadTime opens and closes the device on each call, so no descriptor carries
// over between readings.
class BoardClock : public ::testing::Test
{
  protected:
    BoardClock() : instrument(100.0) {}

    // RTC_RD_TIME on a fresh open; false when the open or the request fails.
    static bool ReadTime(struct rtc_time &time)
    {
        const int fd = plat_open(Rtc::kPath, O_RDWR);
        if (fd < 0)
            return false;
        const int result = plat_ioctl(fd, RTC_RD_TIME, &time);
        plat_close(fd);
        return result == 0;
    }

    simplat::ScopedInstrument instrument;
    Rtc rtc;
};

TEST_F(BoardClock, RequestNumberIsTheInstrumentsOwn)
{
    // The value follows the usual Linux ioctl layout: 0x80 marks a read, 0x24 is the 36 bytes of
    // the nine ints in rtc_time, 0x70 is the letter p and 0x09 the request. A different structure
    // size on the build host would change the number and fail here.
    EXPECT_EQ(RTC_RD_TIME, 0x80247009ul);
}

TEST_F(BoardClock, ShowsTheSimulatedTimeOfDayUntilSet)
{
    // The time of day is taken before and after the reading, and the clock must lie between the
    // two. Equality with one sample would fail whenever a second ticks over, which happens often
    // at this speed.
    struct timeval before;
    plat_gettimeofday(&before);
    struct rtc_time time = {};
    ASSERT_TRUE(ReadTime(time));
    struct timeval after;
    plat_gettimeofday(&after);
    // Only the six date and time fields are copied, as timegm works out the rest. It treats them
    // as UTC, so the host's time zone does not shift the result.
    struct tm shown = {};
    shown.tm_sec = time.tm_sec;
    shown.tm_min = time.tm_min;
    shown.tm_hour = time.tm_hour;
    shown.tm_mday = time.tm_mday;
    shown.tm_mon = time.tm_mon;
    shown.tm_year = time.tm_year;
    const time_t seconds = timegm(&shown);
    EXPECT_GE(seconds, before.tv_sec);
    EXPECT_LE(seconds, after.tv_sec);
}

TEST_F(BoardClock, SetTimeRunsOnWithTheSimulatedClock)
{
    // The weekday and the day of the year stay zero here, so the values checked further down have
    // to be worked out by the clock from the date.
    struct tm set = {};
    set.tm_year = 2024 - 1900;
    set.tm_mon = 1; // February, a leap year
    set.tm_mday = 28;
    set.tm_hour = 23;
    set.tm_min = 59;
    set.tm_sec = 5;
    // At real time, and bracketed: the seconds the instrument's clock ran
    // between the setting and the reading (none on a quiet host) are the
    // seconds the clock may show beyond the set one.
    simplat::set_clock_speed(1.0);
    // Stamped before the setting, and compared with a stamp taken after the reading, so the
    // interval covers everything the clock can have run. If 1.4 s pass, ran_seconds is 1 and a
    // reading of 5 or 6 is accepted.
    const uint64_t set_us = plat_monotonic_us();
    rtc.set(set);
    struct rtc_time time = {};
    ASSERT_TRUE(ReadTime(time));
    const auto ran_seconds = static_cast<int>((plat_monotonic_us() - set_us) / 1000000u);
    simplat::set_clock_speed(100.0);
    // tm_year counts from 1900, so 2024 reads as 124.
    EXPECT_EQ(time.tm_year, 124);
    EXPECT_EQ(time.tm_mon, 1);
    EXPECT_EQ(time.tm_mday, 28);
    EXPECT_EQ(time.tm_hour, 23);
    EXPECT_EQ(time.tm_min, 59);
    EXPECT_GE(time.tm_sec, 5) << "a fresh setting shows its own second";
    EXPECT_LE(time.tm_sec, 5 + ran_seconds) << "a fresh setting shows its own second";
    // 28 February 2024 is a Wednesday, day 3 counting from Sunday as 0. Its day of the year counts
    // from 0, so it is 31 + 27 = 58.
    EXPECT_EQ(time.tm_wday, 3);
    EXPECT_EQ(time.tm_yday, 58);

    // From 23:59:05 a minute leads to 00:00:05, crossing midnight into 29 February, which exists
    // only in a leap year. The seconds get just a lower bound, because the clock is fast again and
    // may have run on.
    plat_sleep_us(60000000); // a simulated minute
    ASSERT_TRUE(ReadTime(time));
    EXPECT_EQ(time.tm_mon, 1);
    EXPECT_EQ(time.tm_mday, 29);
    EXPECT_EQ(time.tm_hour, 0);
    EXPECT_EQ(time.tm_min, 0);
    EXPECT_GE(time.tm_sec, 5);
}

TEST_F(BoardClock, FaultsFailTheOpenOrTheRead)
{
    rtc.set_fault(Rtc::Fault::Absent);
    errno = 0;
    EXPECT_LT(plat_open(Rtc::kPath, O_RDWR), 0);
    EXPECT_EQ(errno, ENODEV);

    rtc.set_fault(Rtc::Fault::Stopped);
    // A stopped clock still opens; only the request fails. The same descriptor is kept while the
    // fault is cleared, which shows that the fault is looked up on each request and not fixed at
    // the open.
    const int fd = plat_open(Rtc::kPath, O_RDWR);
    ASSERT_GE(fd, 0);
    struct rtc_time time = {};
    errno = 0;
    EXPECT_EQ(plat_ioctl(fd, RTC_RD_TIME, &time), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(plat_ioctl(fd, RTC_RD_TIME, nullptr), -1) << "no record";
    rtc.set_fault(Rtc::Fault::None);
    EXPECT_EQ(plat_ioctl(fd, RTC_RD_TIME, &time), 0);
    EXPECT_EQ(plat_ioctl(fd, RTC_SET_TIME, &time), -1) << "the clock is only read";
    EXPECT_EQ(errno, ENOTTY);
    plat_close(fd);
}

// Puts a power controller in an instrument for each test. The instrument is declared first, so it
// outlives the controller.
class BoardPower : public ::testing::Test
{
  protected:
    simplat::ScopedInstrument instrument;
    PowerController power;
};

TEST_F(BoardPower, EveryReadReturnsTheRecordAsItStandsNow)
{
    // One descriptor serves all the reads, with no seek or reopening between them, so each read
    // has to start again at the first byte of the record.
    const int fd = plat_open(PowerController::kPath, O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t record[2] = {};
    ASSERT_EQ(plat_read(fd, record, 2), 2);
    EXPECT_EQ(record[0], 0x03) << "mains and battery";
    EXPECT_EQ(record[1], 95);

    // The rows show how the flag byte is built: the first three booleans are 0x01, 0x02 and 0x04,
    // the number after them sits in bits 3 and 4, and the last boolean is 0x20. So battery with
    // the number 3 gives 0x02 + 0x18 = 0x1A. The level goes into the second byte unchanged, even
    // at 200.
    struct Case {
        PowerState state;
        uint8_t flags;
    } cases[] = {
        {{false, false, false, 0, false, 0}, 0x00}, {{true, false, false, 0, false, 200}, 0x01},
        {{false, true, false, 0, false, 60}, 0x02}, {{false, false, true, 0, false, 100}, 0x04},
        {{false, true, false, 1, false, 46}, 0x0A}, {{false, true, false, 3, false, 149}, 0x1A},
        {{false, false, false, 0, true, 9}, 0x20},
    };
    for (const Case &c : cases) {
        power.set(c.state);
        ASSERT_EQ(plat_read(fd, record, sizeof(record)), 2);
        EXPECT_EQ(record[0], c.flags);
        EXPECT_EQ(record[1], c.state.level);
    }
    uint8_t larger[8] = {};
    EXPECT_EQ(plat_read(fd, larger, sizeof(larger)), 2) << "the record is two bytes";
    errno = 0;
    // A buffer too small for the whole record is refused instead of being given half of it.
    EXPECT_EQ(plat_read(fd, record, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    // The number has two bits, so 3 is the largest that fits. A 4 shifted by three would be 0x20,
    // the bit of the last boolean.
    EXPECT_THROW(power.set({true, true, false, 4, false, 50}), std::invalid_argument);
    plat_close(fd);
}

TEST_F(BoardPower, MissingOrSilentControllerFailsOpenOrRead)
{
    power.set_fault(PowerController::Fault::Absent);
    errno = 0;
    EXPECT_LT(plat_open(PowerController::kPath, O_RDWR), 0);
    EXPECT_EQ(errno, ENODEV);

    // Unlike the absent controller, a silent one opens normally and fails only when it is read.
    power.set_fault(PowerController::Fault::Silent);
    const int fd = plat_open(PowerController::kPath, O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t record[2];
    errno = 0;
    EXPECT_EQ(plat_read(fd, record, 2), -1);
    EXPECT_EQ(errno, EIO);
    plat_close(fd);
}

} // namespace
