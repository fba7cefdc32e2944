// --map: an instrument device served by a host path. A FIFO of
// input_event records takes the touch panel's place: the taps written
// into it reach the application as the panel's would.
#include "sim/fixture/fixture_firmware.h"
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/input.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace simtest
{
namespace
{

// The time stamp stays zero; only type, code and value are filled in.
input_event Record(uint16_t type, uint16_t code, int32_t value)
{
    input_event record = {};
    record.type = type;
    record.code = code;
    record.value = value;
    return record;
}

TEST(DeviceMap, AFifoOfTouchRecordsIsTheTouchPanel)
{
    TempDir dir;
    const std::string fifo = dir.path() + "/touch";
    // Made before the simulator starts, so that the path given to --map already exists.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The menu shot tells the test that the application is ready for a tap. The second wait needs
    // the main-board window, which the script itself never opens: only the tap through the FIFO
    // can.
    std::ofstream(dir.path() + "/tap.scn") << "wait-text \"Welcome to K750_FCT !\" 20 458\n"
                                              "shot menu\n"
                                              "wait-text \"K750 Mainboard FCT !\" 20 458 600000\n";
    SimulatorProcess sim({"--headless", "--speed", "4", "--root", "root", "--shots", "shots",
                          "--map", "/dev/event2=" + fifo, "--script", "tap.scn"},
                         dir.path());
    // Gives up after 6000 x 50 ms = 300 s without failing here; the checks on the finished run
    // decide.
    for (int i = 0; i < 6000 && !std::filesystem::exists(dir.path() + "/shots/menu.png"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // A tap on the main-board icon, as a multi-touch panel reports it.
    const input_event tap[] = {
        Record(EV_ABS, ABS_MT_POSITION_X, 240), Record(EV_ABS, ABS_MT_POSITION_Y, 210),
        Record(EV_SYN, SYN_MT_REPORT, 0),       Record(EV_KEY, BTN_TOUCH, 1),
        Record(EV_SYN, SYN_REPORT, 0),          Record(EV_SYN, SYN_MT_REPORT, 0),
        Record(EV_KEY, BTN_TOUCH, 0),           Record(EV_SYN, SYN_REPORT, 0)};
    // On Linux, opening a FIFO for reading and writing does not block until a reader appears, as
    // write-only would.
    const int fd = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The eight records go out in one write, far below the pipe's atomic limit, so the reader gets
    // press and release whole and in order.
    ASSERT_EQ(write(fd, tap, sizeof(tap)), static_cast<ssize_t>(sizeof(tap)));

    // The descriptor stays open until the program has ended; closing the last writer earlier would
    // give the reader an end of file.
    const ProgramResult result = sim.Wait(300);
    close(fd);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("/dev/event2 is " + fifo + " (answers in real time)"),
              std::string::npos)
        << result.out;
}

// A program of the engineer's own on a pseudo-terminal takes the fixture's
// place: here the fixture's own firmware on the master side. The station
// connects to it and reads a supply through it, in real time.
TEST(DeviceMap, APseudoTerminalIsTheSerialPort)
{
    int master = -1;
    int slave = -1;
    char name[128];
    // The test keeps its own slave descriptor open: on Linux, reading the master fails while no
    // slave is open, which would be the case before the simulator connects and after it leaves.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread fixture([&] {
        // Only the second callback is supplied. It answers 1.071 V whatever it is asked for, and
        // the script looks for that as "1.07100V".
        simfixture::FixtureFirmware firmware({nullptr,
                                              [](uint8_t, float &volts) {
                                                  volts = 1.071f;
                                                  return true;
                                              },
                                              nullptr});
        while (!stop) {
            struct pollfd readable = {master, POLLIN, 0};
            // The 50 ms timeout lets the loop notice the stop flag; a plain blocking read would
            // keep join() waiting for ever once the simulator is silent.
            if (poll(&readable, 1, 50) <= 0)
                continue;
            uint8_t bytes[64];
            const ssize_t count = read(master, bytes, sizeof(bytes));
            if (count <= 0)
                continue;
            // A read may end in the middle of a request or hold more than one, so a chunk can
            // yield no reply or several.
            for (const simfixture::Reply &reply :
                 firmware.Receive(std::vector<uint8_t>(bytes, bytes + count)))
                if (write(master, reply.bytes.data(), reply.bytes.size()) < 0)
                    return;
        }
    });
    TempDir dir;
    // Each tap follows a wait for the text of the window it belongs to, so none lands on a window
    // that is not up yet.
    std::ofstream(dir.path() + "/connect.scn") << "wait-text \"Welcome to K750_FCT !\" 20 458\n"
                                                  "tap 240 210\n"
                                                  "wait-text \"K750 Mainboard FCT !\" 20 458\n"
                                                  "tap 487 90\n"
                                                  "wait-text \"Connect success!!!\" 20 458 60000\n"
                                                  "tap 660 61\n"
                                                  "wait-text \"OK  TP97:   1.07100V\" 60000\n"
                                                  "quit\n";
    const ProgramResult result =
        RunSimulatorProgram({"--headless", "--speed", "4", "--root", "root", "--shots", "shots",
                             "--map", std::string("/dev/ttyS0=") + name, "--script", "connect.scn"},
                            dir.path(), 300);
    // The thread uses the master descriptor and locals by reference, so it has to be stopped and
    // joined before anything is closed.
    stop = true;
    fixture.join();
    close(slave);
    close(master);
    EXPECT_EQ(result.status, 0) << result.err;
}

} // namespace
} // namespace simtest
