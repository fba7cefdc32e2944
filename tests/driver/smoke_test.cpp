/*
 * Runs the driver end to end on a simulated EEPROM: load the module, open the device, write a
 * record, read it back, once across a reload and once on a clock that only counts.
 */
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace drvtest;

TEST(DriverSmoke, StoresAndReadsTheTuningRecord)
{
    Rig rig;
    rig.fill(0);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.load(), 0);
    auto t1 = std::chrono::steady_clock::now();
    int fd = rig.open();
    ASSERT_GE(fd, 0);
    // 96 bytes fill only part of a 128-byte page, so the driver reads that page before it stores
    // the record.
    auto rec = pattern(96, 3);
    // Zeroed after the load, so the printed counts cover the write alone.
    bus_lines_reset_counts(rig.lines());
    ASSERT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    auto t2 = std::chrono::steady_clock::now();
    printf("load %lld us, write %lld us, ops %llu, line writes %llu\n",
           (long long)std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count(),
           (long long)std::chrono::duration_cast<std::chrono::microseconds>(t2 - t1).count(),
           (unsigned long long)bus_lines_operations(rig.lines()),
           (unsigned long long)bus_lines_line_writes(rig.lines()));
    std::vector<uint8_t> back(96);
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), 96);
    EXPECT_EQ(back, rec);
    plat_close(fd);
    ASSERT_EQ(rig.reload(), 0);
    fd = rig.open();
    // The buffer still holds the first read's bytes, so the returned 96 is what shows that this
    // read delivered the record.
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), 96);
    EXPECT_EQ(back, rec);
    plat_close(fd);
}

// On a clock that only counts, the module's bus waits pass at once: the
// simulated time moves by exactly what the module waited, and the record
// is stored as on the scaled clock.
TEST(DriverSmoke, OnACountingClockTheModuleWaitsWithoutRealTime)
{
    Rig rig;
    rig.fill(0);
    simplat::set_counting_clock();
    const uint64_t waited_before = simkernel::waited_us();
    const uint64_t clock_before = plat_monotonic_us();
    ASSERT_EQ(rig.load(), 0);
    int fd = rig.open();
    ASSERT_GE(fd, 0);
    auto rec = pattern(96, 5);
    ASSERT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    std::vector<uint8_t> back(96);
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), 96);
    EXPECT_EQ(back, rec);
    plat_close(fd);
    EXPECT_EQ(plat_monotonic_us() - clock_before, simkernel::waited_us() - waited_before);
    // Without this lower bound the equality above would also hold at 0 == 0, with nothing waited.
    EXPECT_GT(simkernel::waited_us() - waited_before, 100000u) << "the write cycles were waited";
}
