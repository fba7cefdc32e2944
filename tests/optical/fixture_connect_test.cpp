/*
 * Runs the connect toggle against a simulated fixture board and checks what it leaves behind: the
 * frames the board received, the port descriptor, the connected flag in OPMGUIShare and the texts
 * shown. A first press opens the port and tries up to three connect frames, and a press while
 * connected closes the port again. The three entry points are told apart here by the window that
 * shows their texts. The harness closes the port and clears the flag after a test, so a test
 * begins disconnected.
 */
#include "app/optical/fixture_connect.h"
#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"
#include "app/optical/opm_share.h"
#include "tests/optical/fixture_harness.h"
#include "tests/optical/shown_texts.h"

#include <gtest/gtest.h>

namespace optical_test
{
namespace
{

using simfixture::Fault;

// Copies the flag out under the share's mutex, so the lock is already released when an expectation
// compares the value.
unsigned short IsConnected()
{
    MutexLock(&OPMGUIShare.mutex);
    const unsigned short usConnected = OPMGUIShare.usIsConnect;
    MutexUnlock(&OPMGUIShare.mutex);
    return usConnected;
}

// One try puts one frame on the line, here the bytes 2, 7, '#', so three tries are nine bytes.
std::vector<uint8_t> ConnectFrames(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; i++) {
        const std::vector<uint8_t> frame = Frame({7});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// The entry points return a thread-style pointer to a status code, which must not be null and must
// still be valid after the call.
S32 Result(void *pResult)
{
    return *static_cast<S32 *>(pResult);
}

using ConnectToggle = FixtureHarness;

TEST_F(ConnectToggle, FirstPressConnectsAndSecondPressClosesThePort)
{
    EXPECT_EQ(Result(SerialInitThd(nullptr)), OPM_OK);
    EXPECT_EQ(board().received(), ConnectFrames(1));
    EXPECT_EQ(IsConnected(), 1);
    EXPECT_NE(SerialPortFd(), -1);

    EXPECT_EQ(Result(SerialInitThd(nullptr)), OPM_OK);
    EXPECT_EQ(SerialPortFd(), -1);
    EXPECT_EQ(IsConnected(), 0);
    // Still a single frame, because closing sends nothing to the board.
    EXPECT_EQ(board().received(), ConnectFrames(1));
    const std::vector<ShownText> expected = {{Window::Adjust, "Connect to aduc848 board!"},
                                             {Window::Adjust, "Close serial port!"}};
    EXPECT_EQ(shown_texts(), expected);

    // The line is back at the settings it had before the port was opened.
    const struct termios line = board().line().get();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    // Seven is the VMIN of the opened port, so another value shows that the old settings came
    // back.
    EXPECT_NE(line.c_cc[VMIN], 7);
}

TEST_F(ConnectToggle, WrongEchoThreeTimesLeavesThePortClosed)
{
    board().set_fault(Fault::WrongEcho);
    EXPECT_EQ(Result(SerialInitThd1(nullptr)), OPM_OK);
    EXPECT_EQ(board().received(), ConnectFrames(3));
    EXPECT_EQ(SerialPortFd(), -1);
    EXPECT_EQ(IsConnected(), 0);
    // Wrong echoes show no text of their own, unlike timeouts and length errors; just the final
    // failure is reported.
    const std::vector<ShownText> expected = {{Window::Opm, "Can not connect to aduc848 board!"}};
    EXPECT_EQ(shown_texts(), expected);

    // The next press opens the port afresh instead of closing it.
    board().set_fault(Fault::None);
    EXPECT_EQ(Result(SerialInitThd1(nullptr)), OPM_OK);
    EXPECT_EQ(IsConnected(), 1);
}

TEST_F(ConnectToggle, ThirdTryCanStillConnect)
{
    // The fault lasts for two replies, so the third try gets a good one.
    board().set_fault(Fault::Garbage, 2);
    EXPECT_EQ(Result(SerialInitThd2(nullptr)), OPM_OK);
    EXPECT_EQ(board().received(), ConnectFrames(3));
    EXPECT_EQ(IsConnected(), 1);
    const std::vector<ShownText> expected = {{Window::MainBoard, "Receive Data Length Error."},
                                             {Window::MainBoard, "Receive Data Length Error."},
                                             {Window::MainBoard, "Connect to aduc848 board!"}};
    EXPECT_EQ(shown_texts(), expected);
}

TEST_F(ConnectToggle, SilentFixtureReportsEachTimeOut)
{
    board().set_fault(Fault::Silent);
    EXPECT_EQ(Result(SerialInitThd2(nullptr)), OPM_OK);
    EXPECT_EQ(SerialPortFd(), -1);
    const std::vector<ShownText> expected = {
        {Window::MainBoard, "Read Serial Time Out."},
        {Window::MainBoard, "Read Serial Time Out."},
        {Window::MainBoard, "Read Serial Time Out."},
        {Window::MainBoard, "Can not connect to aduc848 board!"}};
    EXPECT_EQ(shown_texts(), expected);
}

TEST_F(ConnectToggle, MissingPortIsReportedAndLeftClosed)
{
    unplug_port();
    // A port that cannot be opened returns its error code, whereas three failed tries on an open
    // port return OPM_OK.
    EXPECT_EQ(Result(SerialInitThd(nullptr)), OPM_SERIAL_OPEN_FAILED);
    EXPECT_EQ(SerialPortFd(), -1);
    EXPECT_EQ(IsConnected(), 0);
    const std::vector<ShownText> expected = {{Window::Adjust, "Open Serial Failed."}};
    EXPECT_EQ(shown_texts(), expected);
}

} // namespace
} // namespace optical_test
