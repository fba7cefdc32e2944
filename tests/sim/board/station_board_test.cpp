// The station comes with a healthy main board: every device the main-board
// checks reach is there and answers as a good board does.
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/rtc.h>
#include <unistd.h>

namespace
{

// The test creates nothing but the instrument and the Station, so every device reached below has
// to come from the Station itself. The instrument must come first, as the Station's devices live
// in it.
TEST(StationBoard, EveryMainBoardDeviceIsThereAndHealthy)
{
    simplat::ScopedInstrument instrument(100.0);
    simstation::Station station;

    const int bus = plat_open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(bus, 0);
    uint8_t address[2] = {0, 0};
    uint8_t page[128] = {};
    // A combined transfer: the first message writes the two-byte address 0 to the part at 0x50,
    // the second reads 128 bytes from there. I2C_RDWR returns the number of messages carried out,
    // hence 2.
    struct i2c_msg msgs[2] = {{0x50, 0, 2, address}, {0x50, I2C_M_RD, 128, page}};
    struct i2c_rdwr_ioctl_data data = {msgs, 2};
    EXPECT_EQ(plat_ioctl(bus, I2C_RDWR, &data), 2);
    // The page buffer started as zeros, so 0xFF must have come from the part.
    EXPECT_EQ(page[0], 0xFF) << "a blank part";
    plat_close(bus);

    const int rtc = plat_open("/dev/rtc0", O_RDWR);
    ASSERT_GE(rtc, 0);
    struct rtc_time time = {};
    EXPECT_EQ(plat_ioctl(rtc, RTC_RD_TIME, &time), 0);
    // Years count from 1900, so 124 means 2024 or later.
    EXPECT_GE(time.tm_year, 124);
    plat_close(rtc);

    const int power = plat_open("/dev/p89lpc933_0", O_RDWR);
    ASSERT_GE(power, 0);
    uint8_t record[2] = {};
    EXPECT_EQ(plat_read(power, record, 2), 2);
    // Only the battery bit is tested, leaving the other flags free.
    EXPECT_EQ(record[0] & 0x02, 0x02) << "a battery";
    plat_close(power);

    EXPECT_EQ(plat_access("/mnt/sdcard", F_OK), 0);
    EXPECT_EQ(plat_access("/mnt/usb", W_OK), 0);
    DIR *hosts = plat_opendir("/proc/scsi/usb-storage/");
    ASSERT_NE(hosts, nullptr);
    int entries = 0;
    while (readdir(hosts) != nullptr)
        entries++;
    closedir(hosts);
    // The count takes in "." and "..", so one stick makes three.
    EXPECT_EQ(entries, 3) << "one stick";
}

} // namespace
