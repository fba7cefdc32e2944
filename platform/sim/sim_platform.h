// The simulated instrument's side of the seam: the instrument root that
// stands in for the instrument's file system, the registry of simulated
// devices, the handlers of the fixed shell commands, and the scaled clock.
// Models register themselves here; the application only sees platform.h.
#pragma once

#include "platform/sim/clock_page.h"

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace simplat
{

// One open of a simulated device, holding a real descriptor number owned by
// the simulator. Every request defaults to the C library on that
// descriptor, so a device backed by a pipe, a pseudo-terminal or a memfd
// overrides nothing; a device the host kernel cannot serve overrides what it
// answers. Overrides follow the C library contract: -1 with errno on error.
class OpenFile
{
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    virtual ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int fd() const { return fd_; }

    virtual ssize_t read(void *buf, size_t count);
    virtual ssize_t pread(void *buf, size_t count, off_t offset);
    virtual ssize_t write(const void *buf, size_t count);
    virtual off_t lseek(off_t offset, int whence);
    virtual int ioctl(unsigned long request, void *arg);
    virtual void *mmap(void *addr, size_t length, int prot, int flags, off_t offset);
    virtual int tcgetattr(struct termios *settings);
    virtual int tcsetattr(int when, const struct termios *settings);
    virtual int tcflush(int queue);
    virtual int tcdrain();
    virtual int fcntl(int command, int arg);
    // Releases the descriptor; called once, when the application closes it
    // or when the instrument is torn down with the file still open.
    virtual int close();
    // The input records this file delivers, as the clock page counts them
    // (a select waiting for them holds the clock while they are owed);
    // nullptr for a file whose data nobody outside the instrument writes.
    virtual OwedWork *owed_input() { return nullptr; }

  protected:
    // Gives up the descriptor without closing it, for a device that keeps
    // its descriptors to hand out again.
    int release_descriptor()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

class Device
{
  public:
    virtual ~Device() = default;
    // Returns the new open file, or nullptr with errno set when refused.
    virtual std::shared_ptr<OpenFile> open(int flags) = 0;
};

// A real descriptor with no data behind it, for devices whose every request
// is served by the model (the descriptor only has to be a unique number that
// the host kernel will not hand out to anyone else meanwhile).
int reserve_descriptor();

// Makes `root` (created if missing) the instrument's file system and starts
// the clock at `speed`. Any earlier set-up is torn down first.
void setup(const std::string &root, double speed);
// Closes what the application left open, forgets every device and command,
// and returns the clock to real time. The root's files stay.
void teardown();
bool active();
std::string root();

// The host path of an instrument path: absolute paths are placed below the
// root, ".." never climbs above it, and no link leads out of it. Empty
// (with a line on stderr) when no instrument is set up or a link on the
// way points out of the root.
std::string host_path(const std::string &instrument_path);
// Whether a host path below the root leads to a place inside it: no link
// on its way, dangling or not, points out of the root.
bool stays_in_root(const std::string &host);

// Marks the directory `instrument_path` as a read-only mount (or a writable
// one again): a call that would change anything below it fails with EROFS,
// as on a write-protected card. Permissions alone would not do, since the
// simulator may run as root.
void set_read_only(const std::string &instrument_path, bool read_only);

// Marks the directory `instrument_path` as a full medium (or one with room
// again): writing to a file below it, making a file or a folder there fails
// with ENOSPC.
void set_full(const std::string &instrument_path, bool full);

// The storage's power: what the seam wrote to files and folders and no
// fsync made durable is lost at a cut, in part, the last change possibly
// torn (see storage.cpp). cut_storage_power does that now and keeps the
// storage from changing again (the process is about to end);
// arm_storage_cut does it at the Nth write or fsync from now, then calls
// `cut`, which must not return (0 disarms). storage_operations counts the
// writes and fsyncs so far.
void cut_storage_power(uint32_t seed);
void arm_storage_cut(uint64_t operation, uint32_t seed, std::function<void()> cut);
uint64_t storage_operations();

void add_device(const std::string &path, std::shared_ptr<Device> device);
void remove_device(const std::string &path);

// Handler of one fixed command line: returns the exit status and fills what
// the command prints (read back through popen).
using CommandHandler = std::function<int(const std::string &command, std::string &output)>;
void add_command(const std::string &command, CommandHandler handler);
void remove_command(const std::string &command);

// The speeds the clock runs at: from a hundredth of real time (the bus
// tests watch single line changes) to ten million times real time (the
// driver's tests, whose bus waits then pass at once), where a week of
// running still counts in 64-bit microseconds.
constexpr double kMinClockSpeed = 0.01;
constexpr double kMaxClockSpeed = 1e7;
constexpr double kLongestRunSeconds = 7 * 24 * 3600.0;

double clock_speed();
// Changes the speed from now on; simulated time stays continuous. Throws
// std::invalid_argument outside [kMinClockSpeed, kMaxClockSpeed].
void set_clock_speed(double speed);
// From now on, a clock that only counts: simulated time moves on only by
// the waits asked of it (a sleep, a select's time-out, the kernel's
// delays), and each wait returns at once; a select returns what is ready
// without waiting for more. For fuzzers and sweeps that want the models'
// timing without real waits; a thread polling in a loop spins on it. Until
// set_clock_speed or the next setup.
void set_counting_clock();
bool clock_is_counting();

// A model's hold on the clock: once Until(t) is called, simulated time
// does not pass t until Release(), however long the model's thread waits
// to be scheduled. A model holds the clock at the time by which it would
// have acted on the bench (a reply sent, a record taken), so that no
// time-out of the instrument runs out on the host's scheduling.
class ClockHold
{
  public:
    ClockHold();
    ~ClockHold();
    ClockHold(const ClockHold &) = delete;
    ClockHold &operator=(const ClockHold &) = delete;

    void Until(uint64_t due_us);
    void Release();
    uint64_t due_us() const { return due_us_; }

  private:
    uint64_t due_us_ = UINT64_MAX; // guarded by the clock's lock
};

// Simulated time the holds have kept back since the clock started: how far
// the instrument would have run ahead of its models.
uint64_t clock_held_back_us();

// A fresh, empty instrument root in a temporary directory at the given clock
// speed; everything is torn down and the directory removed when it goes.
class ScopedInstrument
{
  public:
    explicit ScopedInstrument(double speed = 1.0);
    ~ScopedInstrument();
    ScopedInstrument(const ScopedInstrument &) = delete;
    ScopedInstrument &operator=(const ScopedInstrument &) = delete;
    const std::string &root() const { return root_; }

  private:
    std::string root_;
};

} // namespace simplat
