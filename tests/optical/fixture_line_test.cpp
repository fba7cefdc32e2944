// The fixture as firmware on a real UART: it only understands a station
// that set the line as it expects, and the station sees its settings
// through the seam, where the port can also refuse them.
#include "app/optical/fixture_link.h"
#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"
#include "platform/platform.h"
#include "tests/optical/fixture_harness.h"

#include <gtest/gtest.h>

namespace optical_test
{
namespace
{

using FixtureLine = FixtureHarness;

// Each way of setting the line other than 115200 8N1 raw, applied after the
// port was opened the station's way: either the fixture cannot read the
// request or the station cannot read the reply.
TEST_F(FixtureLine, AnyOtherLineSettingGetsGarbageOrNothing)
{
    set_point(ADC_CHANEL_TP15, 3.0f);
    const struct {
        const char *name;
        void (*change)(struct termios &);
    } cases[] = {
        {"as the station sets it", [](struct termios &) {}},
        {"9600 baud", [](struct termios &line) { cfsetspeed(&line, B9600); }},
        {"57600 baud", [](struct termios &line) { cfsetspeed(&line, B57600); }},
        {"7 data bits", [](struct termios &line) { line.c_cflag = (line.c_cflag & ~CSIZE) | CS7; }},
        {"even parity", [](struct termios &line) { line.c_cflag |= PARENB; }},
        {"odd parity", [](struct termios &line) { line.c_cflag |= PARENB | PARODD; }},
        {"two stop bits", [](struct termios &line) { line.c_cflag |= CSTOPB; }},
        {"canonical input", [](struct termios &line) { line.c_lflag |= ICANON; }},
    };
    const std::vector<uint8_t> request = Frame({2, ADC_CHANEL_TP15, ADCRANGE_2560MV});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(FixtureOpenPort(), OPM_OK);
        struct termios line;
        ASSERT_EQ(plat_tcgetattr(SerialPortFd(), &line), 0);
        c.change(line);
        ASSERT_EQ(plat_tcsetattr(SerialPortFd(), TCSANOW, &line), 0);
        board().clear_received();

        F32 fValue = -1.0f;
        const S32 result = OPMGetAdcValue(ADC_CHANEL_TP15, ADCRANGE_2560MV, &fValue);
        const bool as_expected = &c == &cases[0];
        EXPECT_EQ(result == OPM_OK, as_expected) << result;
        EXPECT_EQ(fValue == 3.0f, as_expected);
        if (as_expected) {
            EXPECT_EQ(board().received(), request);
        }
        FixtureClosePort();
    }
}

TEST_F(FixtureLine, PortRefusingItsSettingsFailsTheOpenAndLeavesItClosed)
{
    board().line().set_refused(true);
    EXPECT_EQ(SerialInit(), OPM_SERIAL_OPEN_FAILED);
    EXPECT_EQ(SerialPortFd(), -1);
    board().line().set_refused(false);
    EXPECT_EQ(SerialInit(), OPM_OK);
    SerialClose();
}

TEST_F(FixtureLine, UnpluggedCableCarriesNothing)
{
    ASSERT_EQ(FixtureOpenPort(), OPM_OK);
    board().set_unplugged(true);
    EXPECT_EQ(FixtureConnectOnce(), OPM_SERIAL_TIMEOUT);
    EXPECT_TRUE(board().received().empty());
    board().set_unplugged(false);
    EXPECT_EQ(FixtureConnectOnce(), 0);
}

} // namespace
} // namespace optical_test
