// The fixture's protocol, driven directly: no port, no thread.
#include "sim/fixture/fixture_firmware.h"

#include <gtest/gtest.h>

#include <cstring>

namespace simfixture
{
namespace
{

// Builds the value reply a test expects: the length, the echoed byte, the float's four bytes with
// the highest first, and the trailer. The length counts itself but not the trailer, so it is 6 in
// a frame of 7 bytes. For 4.5, which is 0x40900000, the value bytes are 0x40, 0x90, 0, 0.
std::vector<uint8_t> ValueReply(uint8_t echo, float value)
{
    uint32_t bits;
    // Copies the float's bits without converting the value. The shifts that follow then give the
    // same byte order on any host.
    memcpy(&bits, &value, sizeof(bits));
    return {6,
            echo,
            static_cast<uint8_t>(bits >> 24),
            static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits),
            '#'};
}

// Drives the firmware by calling Receive with raw bytes and looking at the replies it returns. The
// three sources give fixed answers: the first derives its voltage from the channel, so a mixed-up
// channel shows in the value, the second knows only channel 14, and the third returns one fixed
// pulse reading.
class Firmware : public ::testing::Test
{
  protected:
    Firmware()
        : firmware_(ChannelSources{[](uint8_t channel, float &volts) {
                                       // The voltage is stored even for channel 40, which then
                                       // reports failure. A reply of 41.5 V would mean that the
                                       // result had been ignored.
                                       volts = 1.5f + channel;
                                       return channel != 40;
                                   },
                                   [](uint8_t channel, float &volts) {
                                       volts = 3.25f;
                                       return channel == 14;
                                   },
                                   [](uint8_t) {
                                       // The four bytes of the count all differ, so a swapped byte
                                       // order cannot go unnoticed.
                                       return PulseReading{10.0f, 0x01020304};
                                   }})
    {
    }
    FixtureFirmware firmware_;
};

TEST_F(Firmware, AnswersEachRequestKind)
{
    // Requests are framed like replies: the first byte counts everything before the trailer,
    // itself included.
    auto replies = firmware_.Receive({2, 7, '#'});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, ValueReply(7, 0.0f));
    EXPECT_EQ(replies[0].delay_us, 0u) << "the handshake needs no measurement";

    // Command 2 reads channel 3 from the first source, 1.5 + 3 = 4.5 V.
    replies = firmware_.Receive({4, 2, 3, 7, '#'});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, ValueReply(3, 4.5f));
    EXPECT_EQ(replies[0].delay_us, FixtureFirmware::kMeasureUs);

    EXPECT_EQ(firmware_.Receive({4, 2, 40, 7, '#'})[0].bytes, ValueReply(40, 0.0f))
        << "an input the model does not have reads 0 V";
    // Command 8 goes to the second source, which answers for channel 14.
    EXPECT_EQ(firmware_.Receive({4, 8, 14, 7, '#'})[0].bytes, ValueReply(14, 3.25f));
    // The pulse reply carries two values, the float 10.0 as 0x41200000 and then the count, so its
    // length is 10 and the frame 11 bytes.
    EXPECT_EQ(firmware_.Receive({4, 9, 0, 7, '#'})[0].bytes,
              (std::vector<uint8_t>{10, 0, 0x41, 0x20, 0, 0, 1, 2, 3, 4, '#'}));
    EXPECT_TRUE(firmware_.Receive({4, 6, 0, 7, '#'}).empty()) << "commands it never gets";
}

TEST_F(Firmware, SetCommandsSwitchTheOutputsWithoutAReply)
{
    // Two frames arrive in one call and both must take effect: 13 turns the stimulus low and 17
    // selects channel 6303.
    EXPECT_TRUE(firmware_.Receive({3, 13, 7, '#', 3, 17, 7, '#'}).empty());
    EXPECT_FALSE(firmware_.outputs().stimulus_high);
    EXPECT_EQ(firmware_.outputs().channel, 6303);
    firmware_.Receive({3, 14, 7, '#'});
    EXPECT_TRUE(firmware_.outputs().stimulus_high);
}

TEST_F(Firmware, FramesSplitAnywhereOrAfterNoiseAreStillFound)
{
    // The first three bytes are noise and the last two begin a frame. They must be kept until the
    // next call brings the rest, which completes a read of channel 5: 1.5 + 5 = 6.5 V.
    EXPECT_TRUE(firmware_.Receive({0x00, 0xff, 0x80, 4, 2}).empty());
    const auto replies = firmware_.Receive({5, 7, '#'});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, ValueReply(5, 6.5f));
    EXPECT_TRUE(firmware_.Receive({4, 2, 5, 7, 'x'}).empty()) << "no trailer, no answer";
}

TEST_F(Firmware, FaultsShapeTheRepliesForAsLongAsAsked)
{
    const std::vector<uint8_t> read = {4, 2, 3, 7, '#'};
    // The count of 1 limits the fault to a single reply; the faults set without a count below stay
    // until they are replaced.
    firmware_.SetFault(Fault::Silent, 1);
    EXPECT_TRUE(firmware_.Receive(read).empty());
    EXPECT_EQ(firmware_.Receive(read).size(), 1u) << "one reply's fault is over";

    firmware_.SetFault(Fault::Garbage);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(firmware_.Receive(read)[0].bytes, FixtureFirmware::kGarbage);
    firmware_.SetFault(Fault::LateReply);
    EXPECT_EQ(firmware_.Receive(read)[0].delay_us, FixtureFirmware::kLateUs);
    firmware_.SetFault(Fault::WrongEcho);
    // The request was for channel 3, so an echo of 4 is one too high.
    EXPECT_EQ(firmware_.Receive(read)[0].bytes[1], 4);
    firmware_.SetFault(Fault::WrongLength);
    // The wrong length is that of the other reply kind: a value read gets 11 bytes and a pulse
    // read gets 7.
    EXPECT_EQ(firmware_.Receive(read)[0].bytes.size(), 11u);
    EXPECT_EQ(firmware_.Receive({4, 9, 0, 7, '#'})[0].bytes.size(), 7u);
    firmware_.SetFault(Fault::None);
    EXPECT_EQ(firmware_.Receive(read)[0].bytes, ValueReply(3, 4.5f));
}

} // namespace
} // namespace simfixture
