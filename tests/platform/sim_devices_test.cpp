/*
 * Checks how calls on a device path travel. plat_open asks the Device registered for the path for
 * an OpenFile and returns its descriptor; later plat_ calls on that number go to the OpenFile's
 * methods, and what a class does not override is left to the base and the host kernel. The fakes
 * cover a device that answers by itself, one served by a host pipe and a port that refuses its
 * settings. Closing the descriptor, or the end of the instrument, ends the link between number and
 * file.
 */
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

constexpr unsigned long kGetCount = 0xC004AB01;

// A register-like device the host kernel knows nothing about: every open
// has its own counter, served through ioctl.
class CounterFile : public simplat::OpenFile
{
  public:
    // The file keeps a reference to its device's counter, so the device must outlive the files it
    // opened.
    CounterFile(int fd, std::atomic<int> &closes) : OpenFile(fd), closes_(closes) {}
    // `arg` must point to an int. The count is raised before it is stored, so the first answer is
    // 1; a request that fails changes neither the count nor `arg`.
    int ioctl(unsigned long request, void *arg) override
    {
        if (request != kGetCount) {
            errno = ENOTTY;
            return -1;
        }
        *static_cast<int *>(arg) = ++count_;
        return 0;
    }
    ssize_t read(void *buf, size_t count) override
    {
        // Fills all that was asked for, with a byte that a zeroed buffer cannot hold by chance.
        memset(buf, 0xA5, count);
        return static_cast<ssize_t>(count);
    }
    int close() override
    {
        // Counted before the base class closes the descriptor, so the call is counted whatever
        // that returns.
        ++closes_;
        return OpenFile::close();
    }

  private:
    int count_ = 0;
    std::atomic<int> &closes_;
};

class CounterDevice : public simplat::Device
{
  public:
    std::shared_ptr<simplat::OpenFile> open(int flags) override
    {
        // The access mode is a value within a mask, not a flag of its own, so it is masked out and
        // compared: O_WRONLY | O_CREAT is refused as well.
        if ((flags & O_ACCMODE) == O_WRONLY) {
            errno = EACCES;
            return nullptr;
        }
        // A new file for each open is what gives each descriptor a count of its own, starting at
        // 0.
        return std::make_shared<CounterFile>(simplat::reserve_descriptor(), closes);
    }
    std::atomic<int> closes{0};
};

// A device backed by a pipe: nothing is overridden, the host kernel serves it.
class PipeDevice : public simplat::Device
{
  public:
    // EXPECT and not ASSERT, which returns from the function and so cannot be used in a
    // constructor.
    PipeDevice() { EXPECT_EQ(pipe(ends), 0); }
    ~PipeDevice() override { ::close(ends[1]); }
    std::shared_ptr<simplat::OpenFile> open(int) override
    {
        // Each open gets a duplicate of the read end, so closing it leaves ends[0] ready for
        // another open.
        return std::make_shared<simplat::OpenFile>(dup(ends[0]));
    }
    int ends[2];
};

TEST(SimDevices, IoctlReachesTheDeviceThroughARealDescriptor)
{
    simplat::ScopedInstrument instrument;
    auto device = std::make_shared<CounterDevice>();
    simplat::add_device("/dev/counter0", device);

    const int fd = plat_open("/dev/counter0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the number is a descriptor the host kernel knows";
    // The `..` is folded before the device is looked up, so this spelling finds the same device.
    const int other = plat_open("/dev/../dev/counter0", O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(other, fd);

    int value = 0;
    EXPECT_EQ(plat_ioctl(fd, kGetCount, &value), 0);
    EXPECT_EQ(plat_ioctl(fd, kGetCount, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(plat_ioctl(other, kGetCount, &value), 0);
    EXPECT_EQ(value, 1) << "each open has its own state";
    EXPECT_EQ(plat_ioctl(fd, 0x1234, &value), -1);
    EXPECT_EQ(errno, ENOTTY);

    unsigned char buf[4] = {};
    EXPECT_EQ(plat_read(fd, buf, sizeof buf), 4);
    EXPECT_EQ(buf[3], 0xA5);

    EXPECT_EQ(plat_close(fd), 0);
    // One close for one file: `other` is still open and goes on working until its own close.
    EXPECT_EQ(device->closes.load(), 1);
    EXPECT_EQ(plat_ioctl(fd, kGetCount, &value), -1) << "closed: the C library answers";
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(plat_close(other), 0);
}

TEST(SimDevices, RefusedOpenAndUnknownDevice)
{
    simplat::ScopedInstrument instrument;
    simplat::add_device("/dev/counter0", std::make_shared<CounterDevice>());
    errno = 0;
    // The device's null becomes -1, and the errno it set reaches the caller unchanged.
    EXPECT_EQ(plat_open("/dev/counter0", O_WRONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plat_open("/dev/absent0", O_RDWR), -1) << "no device and no file below the root";
    EXPECT_EQ(errno, ENOENT);
}

TEST(SimDevices, PipeBackedDeviceWorksWithSelectAndPlainRead)
{
    simplat::ScopedInstrument instrument;
    auto device = std::make_shared<PipeDevice>();
    simplat::add_device("/dev/keyb0", device);
    const int fd = plat_open("/dev/keyb0", O_RDONLY);
    ASSERT_GE(fd, 0);

    const uint32_t word = 0x80000011;
    // Written before the select, so the word is already waiting and the 1 s time-out is not
    // needed.
    ASSERT_EQ(write(device->ends[1], &word, sizeof word), 4);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval timeout = {1, 0};
    EXPECT_EQ(plat_select(fd + 1, &readable, nullptr, nullptr, &timeout), 1);
    uint32_t got = 0;
    EXPECT_EQ(plat_read(fd, &got, sizeof got), 4);
    EXPECT_EQ(got, word);
    EXPECT_EQ(plat_close(fd), 0);
}

// A port whose driver refuses every setting, and a pipe whose flags the
// host kernel keeps: terminal and descriptor requests reach the device.
class RefusingFile : public simplat::OpenFile
{
  public:
    using OpenFile::OpenFile;
    // Only setting is overridden; plat_tcgetattr on the same port still gets the base class's
    // answer.
    int tcsetattr(int, const struct termios *) override
    {
        errno = EIO;
        return -1;
    }
};

class RefusingPort : public simplat::Device
{
  public:
    std::shared_ptr<simplat::OpenFile> open(int) override
    {
        return std::make_shared<RefusingFile>(simplat::reserve_descriptor());
    }
};

TEST(SimDevices, TerminalAndFlagRequestsGoThroughTheDevice)
{
    simplat::ScopedInstrument instrument;
    simplat::add_device("/dev/ttyS0", std::make_shared<RefusingPort>());
    auto pipe_device = std::make_shared<PipeDevice>();
    simplat::add_device("/dev/keyb0", pipe_device);

    const int port = plat_open("/dev/ttyS0", O_RDWR);
    ASSERT_GE(port, 0);
    struct termios settings = {};
    errno = 0;
    EXPECT_EQ(plat_tcsetattr(port, TCSANOW, &settings), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(plat_tcgetattr(port, &settings), -1) << "not a terminal: the default answers";
    EXPECT_EQ(errno, ENOTTY);

    const int keypad = plat_open("/dev/keyb0", O_RDONLY);
    ASSERT_GE(keypad, 0);
    EXPECT_EQ(plat_fcntl(keypad, F_SETFL, O_NONBLOCK), 0);
    // Asked of the host directly, which shows that the flag reached the kernel and was not merely
    // remembered by the simulator.
    EXPECT_NE(fcntl(keypad, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(plat_fcntl(keypad, F_SETFL, 0), 0);
    EXPECT_EQ(plat_fcntl(keypad, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_EQ(plat_close(keypad), 0);
    EXPECT_EQ(plat_close(port), 0);
}

TEST(SimDevices, TeardownClosesWhatTheApplicationLeftOpen)
{
    // Held outside the block, so that the close count can still be read once the instrument is
    // gone.
    auto device = std::make_shared<CounterDevice>();
    int fd;
    {
        simplat::ScopedInstrument instrument;
        simplat::add_device("/dev/counter0", device);
        fd = plat_open("/dev/counter0", O_RDWR);
        ASSERT_GE(fd, 0);
    }
    EXPECT_EQ(device->closes.load(), 1);
    // The number itself must be free again, not just forgotten by the simulator.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

} // namespace
