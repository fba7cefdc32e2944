// The battery and RTC texts at the edges of their tables and formats.
#include "app/mainboard/power_info.h"
#include "app/mainboard/rtc_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Fills only the fields given, the rest staying zero, and returns what BatteryText writes. The
// masks keep present to one bit and type to 0..3, while level may use the whole byte.
std::string ShownFor(unsigned present, unsigned type, unsigned level)
{
    PWRINFO info{};
    info.ucStateBat = present & 1;
    info.ucStateType = type & 3;
    info.ucPowerLevel = static_cast<unsigned char>(level);
    char text[100];
    BatteryText(info, text, sizeof text);
    return text;
}

// The chargers' table row by row: each row's lowest and highest level,
// so that every seam is seen from both of its sides.
TEST(BatteryTexts, FollowTheChargersTableAtEverySeam)
{
    struct Row {
        unsigned low0, high0; // charger type 0
        unsigned low1, high1; // any other charger type
        const char *range;
    };
    // In both columns the rows join without gap or overlap over 0..255, but they run in opposite
    // directions: for type 0 level 89 falls in the second row and 90 in the first, for the other
    // types 46 is in the first and 47 in the second.
    const Row rows[] = {
        {90, 255, 0, 46, "[8.3V-8.6V]"},    {80, 89, 47, 60, "[7.8V-8.4V]"},
        {70, 79, 61, 75, "[7.55V-8.0V]"},   {60, 69, 76, 90, "[7.35V-7.75V]"},
        {50, 59, 91, 101, "[7.2V-7.55V]"},  {40, 49, 102, 112, "[7.0V-7.45V]"},
        {30, 39, 113, 123, "[6.85V-7.3V]"}, {20, 29, 124, 134, "[6.6V-7.1V]"},
        {10, 19, 135, 148, "[6.4V-6.7V]"},  {0, 9, 149, 255, "[6.0V-6.4V]"},
    };
    for (const Row &row : rows) {
        for (unsigned type = 0; type < 4; type++) {
            const unsigned low = type == 0 ? row.low0 : row.low1;
            const unsigned high = type == 0 ? row.high0 : row.high1;
            for (unsigned level : {low, high}) {
                // The level is expected as the raw byte, not capped at 100: type 0 at 255 reads
                // "battery level = 255% [8.3V-8.6V]".
                const std::string expected =
                    "battery level = " + std::to_string(level) + "% " + row.range;
                EXPECT_EQ(ShownFor(1, type, level), expected) << "charger type " << type;
            }
        }
    }
    // With the battery bit clear, neither type nor level may change the text.
    for (unsigned type = 0; type < 4; type++)
        for (unsigned level : {0u, 90u, 255u})
            EXPECT_EQ(ShownFor(0, type, level), "No PowerDev in K750") << type << " " << level;
}

TEST(PowerRecord, BitsAreReadFromTheFirstByteUpwards)
{
    // 0x1A is binary 00011010: bit 1 is ucStateBat, and bits 3 and 4 together give ucStateType 3.
    const unsigned char bytes[2] = {0x1A, 77}; // battery, type 3
    PWRINFO info;
    // The copy below fills the record exactly; a change of its size stops the build here.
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
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give 2024/03.
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 7;
    char text[100];
    RtcText(time, text, sizeof text);
    EXPECT_STREQ(text, "RTC  09:04: 5  2024/03/07");
}

} // namespace
