/*
 * Checks a model of a UART wire without opening a real port. FormatOf turns termios settings into
 * a framing, TransferCharacters carries bytes from a sender's framing to a receiver's and flags
 * the errors, and HostPortDelivers reduces the received characters to the bytes a program reads
 * under the port's input flags. One test chains the last two to send a frame both ways under
 * mismatched framing.
 */
#include "sim/fixture/uart_line.h"

#include <gtest/gtest.h>

#include <string>

namespace simfixture
{
namespace
{

std::vector<uint8_t> EveryByte()
{
    std::vector<uint8_t> bytes;
    // The counter is wider than a byte: a uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (unsigned value = 0; value < 256; value++)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

struct termios Line(speed_t baud, tcflag_t cflag, tcflag_t iflag)
{
    struct termios settings = {};
    settings.c_cflag = cflag | CREAD | CLOCAL;
    settings.c_iflag = iflag;
    // On Linux the speed is kept in bits of c_cflag, so it is set after that field is assigned;
    // the other order would wipe it out.
    cfsetspeed(&settings, baud);
    return settings;
}

TEST(UartLine, SettingsGiveTheirFraming)
{
    const UartFormat fixture = FormatOf(Line(B115200, CS8, 0));
    EXPECT_EQ(fixture, kFixtureFormat);
    const UartFormat other = FormatOf(Line(B9600, CS7 | PARENB | PARODD | CSTOPB, 0));
    EXPECT_EQ(other, (UartFormat{9600, 7, Parity::Odd, 2}));
    EXPECT_EQ(FormatOf(Line(B0, CS8, 0)).baud, 0u);
}

TEST(UartLine, MatchingEndsPassEveryByteUntouched)
{
    for (const UartFormat &format : {kFixtureFormat, UartFormat{9600, 8, Parity::Even, 2}}) {
        const std::vector<ReceivedChar> got = TransferCharacters(EveryByte(), format, format);
        ASSERT_EQ(got.size(), 256u);
        for (unsigned i = 0; i < 256; i++) {
            EXPECT_EQ(got[i].value, i);
            EXPECT_FALSE(got[i].framing_error || got[i].parity_error || got[i].is_break) << i;
        }
    }
}

// Each station framing the fixture does not expect, sent a request frame:
// what the fixture reads is never the frame.
TEST(UartLine, MismatchedFramingReadsSomethingElse)
{
    const std::vector<uint8_t> frame = {4, 2, 3, 7, '#'};
    const struct {
        const char *name;
        UartFormat station;
    } cases[] = {
        {"9600 baud", {9600, 8, Parity::None, 1}},
        {"57600 baud", {57600, 8, Parity::None, 1}},
        {"230400 baud", {230400, 8, Parity::None, 1}},
        {"7 data bits", {115200, 7, Parity::None, 1}},
        {"even parity", {115200, 8, Parity::Even, 1}},
        {"odd parity", {115200, 8, Parity::Odd, 1}},
        {"two stop bits", {115200, 8, Parity::None, 2}},
    };
    for (const auto &c : cases) {
        // The station sends; the fixture replies with the same bytes.
        const auto there = TransferCharacters(frame, c.station, kFixtureFormat);
        const auto back = TransferCharacters(frame, kFixtureFormat, c.station);
        // One failed comparison of the three is enough, so a mismatch that shows in a single
        // direction still counts.
        const bool both_clean =
            Values(there) == frame && Values(back) == frame &&
            HostPortDelivers(back, Line(B115200, CS8, IGNPAR | IGNBRK)) == frame;
        EXPECT_FALSE(both_clean) << c.name;
    }
}

TEST(UartLine, ParityBitLandsOnTheStopBitOfAnEightN1Receiver)
{
    // 0x03 has two ones: even parity sends a 0 where 8N1 expects its stop bit.
    const auto got =
        TransferCharacters({0x03, 0x01}, UartFormat{115200, 8, Parity::Even, 1}, kFixtureFormat);
    // 0x01 has a single one, so its even parity bit is 1 and passes for the stop bit: only the
    // first character is flagged.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].value, 0x03);
    EXPECT_TRUE(got[0].framing_error);
    EXPECT_EQ(got[1].value, 0x01);
    EXPECT_FALSE(got[1].framing_error);
}

TEST(UartLine, HostPortDropsOrZeroesBadCharactersAsItsFlagsSay)
{
    const std::vector<ReceivedChar> chars = {{0x41, false, false, false},
                                             {0x42, true, false, false},
                                             {0x43, false, true, false},
                                             {0x00, true, false, true}};
    // Without INPCK the parity error on 0x43 is not looked at, so the byte passes even under
    // IGNPAR. With neither IGNPAR nor PARMRK a bad character reads as 0x00; PARMRK instead puts
    // 0xff 0x00 before it, so 0x42 arrives as three bytes.
    const struct {
        tcflag_t iflag;
        std::vector<uint8_t> delivered;
    } cases[] = {
        {IGNPAR | IGNBRK, {0x41, 0x43}},
        {IGNPAR | IGNBRK | INPCK, {0x41}},
        {0, {0x41, 0x00, 0x43, 0x00}},
        {INPCK | PARMRK, {0x41, 0xff, 0x00, 0x42, 0xff, 0x00, 0x43, 0xff, 0x00, 0x00}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostPortDelivers(chars, Line(B115200, CS8, c.iflag)), c.delivered) << c.iflag;
}

} // namespace
} // namespace simfixture
