// The battery and RTC texts at the edges of their tables and formats.
#include "app/mainboard/power_info.h"
#include "app/mainboard/rtc_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

struct BatteryCase {
    unsigned present, type, level;
    const char *text;
};

class BatteryTexts : public ::testing::TestWithParam<BatteryCase>
{
};

TEST_P(BatteryTexts, FollowTheChargersTable)
{
    PWRINFO info{};
    info.ucStateBat = GetParam().present & 1;
    info.ucStateType = GetParam().type & 3;
    info.ucPowerLevel = static_cast<unsigned char>(GetParam().level);
    char text[100];
    BatteryText(info, text, sizeof text);
    EXPECT_STREQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Seams, BatteryTexts,
    ::testing::Values(BatteryCase{1, 0, 89, "battery level = 89% [7.8V-8.4V]"},
                      BatteryCase{1, 0, 90, "battery level = 90% [8.3V-8.6V]"},
                      BatteryCase{1, 0, 9, "battery level = 9% [6.0V-6.4V]"},
                      BatteryCase{1, 0, 10, "battery level = 10% [6.4V-6.7V]"},
                      BatteryCase{1, 0, 50, "battery level = 50% [7.2V-7.55V]"},
                      BatteryCase{1, 1, 46, "battery level = 46% [8.3V-8.6V]"},
                      BatteryCase{1, 1, 47, "battery level = 47% [7.8V-8.4V]"},
                      BatteryCase{1, 1, 148, "battery level = 148% [6.4V-6.7V]"},
                      BatteryCase{1, 1, 149, "battery level = 149% [6.0V-6.4V]"},
                      BatteryCase{1, 3, 91, "battery level = 91% [7.2V-7.55V]"},
                      BatteryCase{0, 0, 90, "No PowerDev in K750"},
                      BatteryCase{0, 1, 10, "No PowerDev in K750"}));

TEST(PowerRecord, BitsAreReadFromTheFirstByteUpwards)
{
    const unsigned char bytes[2] = {0x1A, 77}; // battery, type 3
    PWRINFO info;
    static_assert(sizeof info == sizeof bytes);
    memcpy(&info, bytes, sizeof bytes);
    EXPECT_EQ(info.ucStateDc, 0);
    EXPECT_EQ(info.ucStateBat, 1);
    EXPECT_EQ(info.ucStateFull, 0);
    EXPECT_EQ(info.ucStateType, 3);
    EXPECT_EQ(info.ucStatePd, 0);
    EXPECT_EQ(info.ucPowerLevel, 77);
}

TEST(RtcText, SecondsArePaddedWithABlankAndTheDateWithZeros)
{
    RTCVAL time{};
    time.tm_hour = 9;
    time.tm_min = 4;
    time.tm_sec = 5;
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 7;
    char text[100];
    RtcText(time, text, sizeof text);
    EXPECT_STREQ(text, "RTC  09:04: 5  2024/03/07");
}

} // namespace
