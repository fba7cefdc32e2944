/*
 * Exercises the serial protocol between station and fixture over an opened port: request bytes,
 * line settings, reply decoding, failure codes, timeouts and locking between threads. Requests go
 * through the link functions to a simulated board, which records what it received and can be told
 * to answer wrongly, late or not at all. Result variables start at values the board would not
 * send, so a store made before the reply was checked shows up. The last test needs no port and
 * checks the text shown for a status code.
 */
#include "app/optical/fixture_link.h"
#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"
#include "platform/platform.h"
#include "tests/optical/fixture_harness.h"
#include "tests/optical/shown_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace optical_test
{
namespace
{

using simfixture::Fault;

// Opens the port in SetUp, which runs after the harness constructor has registered the device. If
// the open fails, the fatal assertion there keeps the test body from running.
class FixtureLink : public FixtureHarness
{
  protected:
    explicit FixtureLink(double clock_speed = kFastClock) : FixtureHarness(clock_speed) {}
    void SetUp() override { ASSERT_EQ(FixtureOpenPort(), OPM_OK); }
};

// Compares floats by their bytes, so a difference that rounding or printing would hide still
// counts. Copying with memcpy avoids reading a float through an integer pointer.
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(FixtureLink, EveryRequestKindGoesOutAsItsExactBytes)
{
    F32 fValue = 0;
    U32 uiCount = 0;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue), OPM_OK);
    // The last argument is the expected length byte of the reply. Six covers the echoed channel,
    // four value bytes and the '#'; a four-byte count makes it 10.
    EXPECT_EQ(OPMGetZhijuAdcValue(ADC_VSYSIO_3V3_TP109, ADCRANGE_2560MV, &fValue, nullptr,
                                  GET_ZHIJU_ADC_VALUE, 6),
              OPM_OK);
    EXPECT_EQ(OPMGetZhijuAdcValue(ADC_CHANEL_TP5, ADCRANGE_2560MV, &fValue, &uiCount,
                                  GET_Pulse_Width, 10),
              OPM_OK);
    // Success here is the number of bytes sent, not OPM_OK: length, command, range and '#' make 4.
    EXPECT_EQ(OPMSetDacChnnel(CHANNEL_6303, ADCRANGE_2560MV), 4);
    EXPECT_EQ(OPMSetDacChnnel(VOLTAGE_1, ADCRANGE_2560MV), 4);
    EXPECT_EQ(FixtureConnectOnce(), 0);

    std::vector<uint8_t> expected;
    for (const auto &frame : {Frame({2, 2, 7}), Frame({8, 14, 7}), Frame({9, 0, 7}), Frame({17, 7}),
                              Frame({13, 7}), Frame({7})})
        expected.insert(expected.end(), frame.begin(), frame.end());
    // Comparing the joined frames checks their order too, and that no extra bytes went out between
    // them.
    EXPECT_EQ(board().received(), expected);
    // The later VOLTAGE_1 request does not disturb the channel selected before it.
    EXPECT_EQ(board().outputs().channel, 6303);
    EXPECT_FALSE(board().outputs().stimulus_high);
}

TEST_F(FixtureLink, PortIsRawEightBitsAt115200WithSevenByteReads)
{
    struct termios line;
    ASSERT_EQ(tcgetattr(SerialPortFd(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(line.c_iflag, static_cast<tcflag_t>(IGNBRK | IGNPAR));
    EXPECT_EQ(line.c_oflag, 0u);
    EXPECT_EQ(line.c_lflag, 0u);
    // Seven bytes are one whole plain reply: the length byte 6 and the six bytes it counts.
    EXPECT_EQ(line.c_cc[VMIN], 7);
    // VTIME is in tenths of a second, so this is a one-second gap between bytes.
    EXPECT_EQ(line.c_cc[VTIME], 10);

    struct termios built;
    // Filling the structure with a pattern first exposes a field that SetTermios would leave
    // unset; VSTART, for one, must come out as 0.
    memset(&built, 0xa5, sizeof(built));
    SetTermios(&built, B115200);
    // On Linux 0x8b0 is CS8 (0x30), CREAD (0x80) and CLOCAL (0x800) together, and the input flags
    // 5 below are IGNBRK (1) and IGNPAR (4).
    EXPECT_EQ(built.c_cflag, static_cast<tcflag_t>(B115200 | 0x8b0));
    EXPECT_EQ(built.c_iflag, 5u);
    EXPECT_EQ(built.c_cc[VEOF], 4);
    EXPECT_EQ(built.c_cc[VSTART], 0);
}

TEST_F(FixtureLink, ValuesAndCountsArriveMostSignificantByteFirst)
{
    for (float volts : {3.0417f, -12.5f, 1.0e-6f, 45.0f}) {
        set_point(ADC_CHANEL_T70, volts);
        F32 fValue = 0;
        ASSERT_EQ(OPMGetAdcValue(ADC_CHANEL_T70, ADCRANGE_2560MV, &fValue), OPM_OK);
        EXPECT_EQ(Bits(fValue), Bits(volts));
    }
    // The four bytes of the count differ, so a swapped or shifted byte order would change the
    // result.
    set_pulse({12.75f, 0x01020304u});
    F32 fWidth = 0;
    U32 uiCount = 0;
    ASSERT_EQ(OPMGetZhijuAdcValue(ADC_CHANEL_TP6, ADCRANGE_2560MV, &fWidth, &uiCount,
                                  GET_Pulse_Width, 10),
              OPM_OK);
    EXPECT_EQ(fWidth, 12.75f);
    EXPECT_EQ(uiCount, 0x01020304u);
}

TEST_F(FixtureLink, BadRepliesFailWithTheirCodesAndStoreNothing)
{
    struct Case {
        Fault fault;
        U32 command;
        U32 reply_length;
        S32 expected;
    };
    const Case cases[] = {
        {Fault::WrongLength, GET_ADC_VALUE, 6, OPM_RECV_LENGTH_ERROR},    // a count attached
        {Fault::WrongLength, GET_Pulse_Width, 10, OPM_RECV_LENGTH_ERROR}, // the count left out
        {Fault::WrongEcho, GET_ZHIJU_ADC_VALUE, 6, OPM_RECV_CHANNEL_ERROR},
        {Fault::Garbage, GET_ADC_VALUE, 6, OPM_RECV_LENGTH_ERROR},
        {Fault::Silent, GET_Pulse_Width, 10, OPM_SERIAL_TIMEOUT},
    };
    set_point(ADC_CHANEL_TP1, 1.25f);
    set_pulse({3.5f, 77});
    for (const Case &c : cases) {
        // The fault applies to one reply, so it is used up before the next case sets its own.
        board().set_fault(c.fault, 1);
        F32 fValue = -1.0f;
        U32 uiCount = 99;
        EXPECT_EQ(OPMGetZhijuAdcValue(ADC_CHANEL_TP1, ADCRANGE_2560MV, &fValue, &uiCount, c.command,
                                      c.reply_length),
                  c.expected)
            << "fault " << static_cast<int>(c.fault) << ", command " << c.command;
        EXPECT_EQ(fValue, -1.0f);
        EXPECT_EQ(uiCount, 99u);
    }
    F32 fValue = 0;
    // The port was not reopened since the bad replies, so this read succeeds only if none of their
    // bytes are still waiting in the line.
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP1, ADCRANGE_2560MV, &fValue), OPM_OK);
    EXPECT_EQ(fValue, 1.25f);
}

TEST_F(FixtureLink, CountedReplyToAPlainReadIsALengthError)
{
    // Covers the same fault through OPMGetAdcValue, which takes no reply length from its caller.
    board().set_fault(Fault::WrongLength, 1);
    F32 fValue = -1.0f;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue), OPM_RECV_LENGTH_ERROR);
    EXPECT_EQ(fValue, -1.0f);
}

TEST_F(FixtureLink, ReceiveNeverWritesPastTheCallersBuffer)
{
    std::vector<uint8_t> request = Frame({GET_Pulse_Width, ADC_CHANEL_TP5, ADCRANGE_2560MV});
    // Sends the request directly, because the link functions would not let the test choose the
    // receive buffer. The return value 5 is the whole frame.
    ASSERT_EQ(SerialSendData(request.data(), static_cast<U16>(request.size())), 5);
    // Both members are byte arrays, so `after` follows `reply` without padding and catches the
    // first byte written too far.
    struct {
        U08 reply[8];
        U08 after[12];
    } buffer;
    memset(&buffer, 0xee, sizeof(buffer));
    // The 11-byte reply does not fit: what fits is read, and it is not a reply.
    EXPECT_EQ(SerialRecvData(buffer.reply, sizeof(buffer.reply), 10), OPM_RECV_LENGTH_ERROR);
    // The length byte of the reply did arrive, so the error comes from a read that took place and
    // not from an empty buffer.
    EXPECT_EQ(buffer.reply[0], 10);
    EXPECT_EQ(std::vector<U08>(buffer.after, buffer.after + sizeof(buffer.after)),
              std::vector<U08>(sizeof(buffer.after), 0xee));
}

TEST_F(FixtureLink, ClosedPortFailsInTheWrite)
{
    // SetUp opened the port, so the test has to close it first. The requests then fail before
    // anything reaches the board or the result.
    FixtureClosePort();
    F32 fValue = -1.0f;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue), OPM_SERIAL_WRITE_FAILED);
    EXPECT_EQ(OPMGetZhijuAdcValue(ADC_VSYS_TP97, ADCRANGE_2560MV, &fValue, nullptr,
                                  GET_ZHIJU_ADC_VALUE, 6),
              OPM_SERIAL_WRITE_FAILED);
    EXPECT_EQ(OPMSetDacChnnel(VOLTAGE_0, ADCRANGE_2560MV), OPM_SERIAL_WRITE_FAILED);
    EXPECT_EQ(fValue, -1.0f);
    EXPECT_TRUE(board().received().empty());
}

TEST_F(FixtureLink, ConcurrentActivitiesNeverInterleaveTheirTransactions)
{
    set_point(ADC_CHANEL_TP3, 0.125f);
    set_point(ADC_CHANEL_TP4, -0.25f);
    // Two threads read different channels with different values. If their requests or replies
    // mixed, a reader would see an error code or the other channel's volts, and both count as
    // failures.
    auto reader = [](AdcChanel channel, float expected, int &failures) {
        for (int i = 0; i < 25; i++) {
            F32 fValue = 0;
            if (OPMGetAdcValue(channel, ADCRANGE_2560MV, &fValue) != OPM_OK || fValue != expected)
                failures++;
        }
    };
    // Each thread has its own counter, and the worker's is read after the join, so neither needs
    // to be atomic.
    int failures3 = 0, failures4 = 0;
    std::thread worker(reader, ADC_CHANEL_TP3, 0.125f, std::ref(failures3));
    reader(ADC_CHANEL_TP4, -0.25f, failures4);
    worker.join();
    EXPECT_EQ(failures3, 0);
    EXPECT_EQ(failures4, 0);
}

// At 20 times real speed a 5 s wait takes 250 ms, against 100 ms with kFastClock.
class SlowFixtureLink : public FixtureLink
{
  protected:
    // Slow enough that scheduling delays stay small against the waits.
    SlowFixtureLink() : FixtureLink(20.0) {}
};

TEST_F(SlowFixtureLink, SilentFixtureTimesOutAfterFiveSeconds)
{
    board().set_fault(Fault::Silent);
    const uint64_t start = plat_monotonic_us();
    F32 fValue = -1.0f;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue), OPM_SERIAL_TIMEOUT);
    const uint64_t waited = plat_monotonic_us() - start;
    // The limits are in the instrument's microseconds: at least the full 5 s, with 3 s of slack,
    // which is 150 ms of real time.
    EXPECT_GE(waited, 5000000u);
    EXPECT_LT(waited, 8000000u);
}

TEST_F(SlowFixtureLink, LateReplyFailsTheNextTransaction)
{
    set_point(ADC_CHANEL_TP15, 3.0f);
    set_point(ADC_CHANEL_T70, 45.0f);
    board().set_fault(Fault::LateReply, 1);
    F32 fValue = -1.0f;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue), OPM_SERIAL_TIMEOUT);
    // The late reply (and possibly this request's own) is what this
    // transaction reads: either too many bytes or the other channel's echo.
    const S32 iNext = OPMGetAdcValue(ADC_CHANEL_T70, ADCRANGE_2560MV, &fValue);
    EXPECT_TRUE(iNext == OPM_RECV_LENGTH_ERROR || iNext == OPM_RECV_CHANNEL_ERROR) << iNext;
    // Neither value may be stored: taking the late reply would hand the 3.0 V of TP15 to a caller
    // who asked for T70.
    EXPECT_EQ(fValue, -1.0f);
}

TEST(FixtureStatus, EveryCodeShowsItsTextInTheReportingWindow)
{
    // The last four rows lie outside -1 to -14, including success and the smallest integer, and
    // must fall back to the text of code -10.
    const std::pair<S32, const char *> table[] = {
        {-1, "Invalid Wave Length."},
        {-2, "Read Serial Time Out."},
        {-3, "Open Serial Failed."},
        {-4, "Read OPM Registor Failed."},
        {-5, "Write OPM Registor Failed."},
        {-6, "Initialize FPGA Failed."},
        {-7, "Open OPM Device Failed."},
        {-8, "Ajust try times out."},
        {-9, "Receive Data Length Error."},
        {-10, "Unkown Error."},
        {-11, "Receive Adc Chanel Error."},
        {-12, "Write Serial Failed."},
        {-13, "Reopen Serial."},
        {-14, "Acquisition Time Out."},
        {0, "Unkown Error."},
        {-15, "Unkown Error."},
        {5, "Unkown Error."},
        {INT32_MIN, "Unkown Error."},
    };
    for (const auto &entry : table) {
        clear_shown_texts();
        // The handlers return 0 whatever the code is, so their result says nothing about the error
        // passed in.
        EXPECT_EQ(OPMAdjustErrorHandler(entry.first), 0);
        EXPECT_EQ(OPMOPMErrorHandler(entry.first), 0);
        EXPECT_EQ(MainBoardErrorHandler(entry.first), 0);
        const std::vector<ShownText> expected = {{Window::Adjust, entry.second},
                                                 {Window::Opm, entry.second},
                                                 {Window::MainBoard, entry.second}};
        EXPECT_EQ(shown_texts(), expected) << "code " << entry.first;
    }
}

} // namespace
} // namespace optical_test
