// The settings the instrument process takes from the command line: mapped
// devices and bus traces.
#include "app/optical/fixture_link.h"
#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"
#include "platform/sim/sim_platform.h"
#include "sim/fixture/fixture_firmware.h"
#include "sim/instrument/bus_trace.h"
#include "sim/instrument/mapped_device.h"
#include "sim/station/fault_table.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace siminstrument
{
namespace
{

class MappedSerialPort : public ::testing::Test
{
  protected:
    // Runs the instrument at 50 times real time for the length of each test: one of its seconds
    // takes 20 ms.
    simplat::ScopedInstrument instrument_{50.0};
};

TEST_F(MappedSerialPort, LeavesNoFixtureModelForFixtureFaults)
{
    simstation::StationOptions options;
    // Nothing is sent through the port here, so /dev/null will do; having a serial device at all
    // is what leaves the station without a fixture model.
    options.serial_device = std::make_shared<MappedDevice>("/dev/null");
    simstation::Station station(options);
    EXPECT_EQ(station.fixture(), nullptr);
    std::string error;
    for (const char *fault : {"fixture-silent", "fixture-unplugged", "serial-settings-refused",
                              "fixture-probe-broken=14"}) {
        EXPECT_FALSE(simstation::SwitchFault(station, fault, true, error)) << fault;
        EXPECT_NE(error.find("serial port is mapped"), std::string::npos) << error;
    }
    // A fault outside the fixture can still be switched on, so the refusal is limited to what the
    // mapping replaced.
    EXPECT_TRUE(simstation::SwitchFault(station, "sensor-absent", true, error)) << error;
}

// A program of the engineer's own takes the fixture's place on a mapped
// port: here the firmware itself on the master side of a pseudo-terminal,
// reached by the station's own link through "/dev/ttyS0".
TEST_F(MappedSerialPort, ReachesAnOutsideFixture)
{
    int master = -1;
    int slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The path has to be registered before FixtureOpenPort() opens it.
    simplat::add_device("/dev/ttyS0", std::make_shared<MappedDevice>(name));
    // Every channel reads 2.5 V, which a float holds exactly, so the result can be compared for
    // equality below.
    simfixture::FixtureFirmware firmware({[](uint8_t, float &volts) {
                                              volts = 2.5f;
                                              return true;
                                          },
                                          nullptr, nullptr});
    std::thread outside([&] {
        // Counts replies, not reads, since a request may arrive in pieces. One reply answers the
        // connection and one the ADC reading; after the second the thread ends and can be joined.
        for (int frames = 0; frames < 2;) {
            uint8_t bytes[64];
            const ssize_t count = read(master, bytes, sizeof(bytes));
            if (count <= 0)
                return;
            for (const simfixture::Reply &reply :
                 firmware.Receive(std::vector<uint8_t>(bytes, bytes + count))) {
                // A failed assertion here leaves only the thread's function, not the test.
                ASSERT_EQ(write(master, reply.bytes.data(), reply.bytes.size()),
                          static_cast<ssize_t>(reply.bytes.size()));
                frames++;
            }
        }
    });
    ASSERT_EQ(FixtureOpenPort(), OPM_OK);
    EXPECT_EQ(FixtureConnectOnce(), 0);
    F32 value = 0.0f;
    EXPECT_EQ(OPMGetAdcValue(ADC_CHANEL_T70, ADCRANGE_2560MV, &value), OPM_OK);
    EXPECT_EQ(value, 2.5f);
    outside.join();
    struct termios line;
    // Line settings belong to the terminal, not to a descriptor, so the test's own slave end shows
    // what the link set through the mapped device. It is read while the port is still open.
    ASSERT_EQ(tcgetattr(slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200)) << "the real tty was set";
    FixtureClosePort();
    close(slave);
    close(master);
}

TEST(BusTrace, PowerOnsAfterTheFirstGetNumberedFiles)
{
    // The first power-on, number 0, keeps the name as given. Later ones put their number before
    // the extension, or at the end when there is none.
    EXPECT_EQ(TraceFileOfPowerOn("out/bus.vcd", 0), "out/bus.vcd");
    EXPECT_EQ(TraceFileOfPowerOn("out/bus.vcd", 2), "out/bus-2.vcd");
    EXPECT_EQ(TraceFileOfPowerOn("trace", 1), "trace-1");
}

} // namespace
} // namespace siminstrument
