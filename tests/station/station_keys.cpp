// station_keys: the front panel of the station test's virtual machine. It
// creates a real touch panel through the kernel's uinput (linked as the
// instrument's "/dev/event2") and writes keypad words into the keypad's
// FIFO, playing the scenario script's input steps (tap, press, move,
// release, key, keydown, keyup, knob, and wait), which it reads one line
// at a time from a file: a script, or the serial line on which the test's
// runner sends them. To each line it answers "ok" or "error: REASON" once
// the records are in the kernel's hands. A quit step ends it.
//
//   station_keys --touch LINK --keypad FIFO FILE
#include "sim/input/input_devices.h"
#include "sim/script/script.h"
#include "tests/station/guest_line.h"

#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace
{

using station::MakeRaw;
using station::ReadLine;
using station::WriteAll;

constexpr unsigned kScreenWidth = 800;
constexpr unsigned kScreenHeight = 480;

// The panel reports anonymous contacts as the instrument's does: positions,
// SYN_MT_REPORT per contact, BTN_TOUCH, SYN_REPORT; the kernel stamps them.
class Touch
{
  public:
    bool Create(const std::string &link, std::string &error)
    {
        fd_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = std::string("cannot open /dev/uinput: ") + strerror(errno);
            return false;
        }
        uinput_setup setup = {};
        setup.id.bustype = BUS_VIRTUAL;
        snprintf(setup.name, sizeof setup.name, "station touch panel");
        const bool made =
            ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd_, UI_SET_KEYBIT, BTN_TOUCH) == 0 &&
            ioctl(fd_, UI_SET_EVBIT, EV_ABS) == 0 && Axis(ABS_MT_POSITION_X, kScreenWidth - 1) &&
            Axis(ABS_MT_POSITION_Y, kScreenHeight - 1) && ioctl(fd_, UI_DEV_SETUP, &setup) == 0 &&
            ioctl(fd_, UI_DEV_CREATE) == 0;
        if (!made) {
            error = std::string("cannot create the touch panel: ") + strerror(errno);
            return false;
        }
        return Link(link, error);
    }

    bool Press(unsigned x, unsigned y)
    {
        return Send({{EV_ABS, ABS_MT_POSITION_X, static_cast<int>(x)},
                     {EV_ABS, ABS_MT_POSITION_Y, static_cast<int>(y)},
                     {EV_SYN, SYN_MT_REPORT, 0},
                     {EV_KEY, BTN_TOUCH, 1},
                     {EV_SYN, SYN_REPORT, 0}});
    }
    bool Move(unsigned x, unsigned y)
    {
        return Send({{EV_ABS, ABS_MT_POSITION_X, static_cast<int>(x)},
                     {EV_ABS, ABS_MT_POSITION_Y, static_cast<int>(y)},
                     {EV_SYN, SYN_MT_REPORT, 0},
                     {EV_SYN, SYN_REPORT, 0}});
    }
    bool Release()
    {
        return Send({{EV_SYN, SYN_MT_REPORT, 0}, {EV_KEY, BTN_TOUCH, 0}, {EV_SYN, SYN_REPORT, 0}});
    }

  private:
    struct Record {
        uint16_t type;
        uint16_t code;
        int value;
    };

    bool Axis(uint16_t code, int most)
    {
        uinput_abs_setup axis = {};
        axis.code = code;
        axis.absinfo.maximum = most;
        return ioctl(fd_, UI_SET_ABSBIT, code) == 0 && ioctl(fd_, UI_ABS_SETUP, &axis) == 0;
    }

    // The event node the kernel gave the panel, linked where the program
    // looks for its touch device.
    bool Link(const std::string &link, std::string &error)
    {
        char name[64] = {};
        if (ioctl(fd_, UI_GET_SYSNAME(sizeof name), name) < 0) {
            error = std::string("cannot name the touch panel: ") + strerror(errno);
            return false;
        }
        const std::string input = std::string("/sys/devices/virtual/input/") + name;
        for (int tries = 0; tries < 500; tries++) {
            for (int n = 0; n < 32; n++) {
                const std::string node = "event" + std::to_string(n);
                if (access((input + "/" + node).c_str(), F_OK) == 0 &&
                    access(("/dev/input/" + node).c_str(), F_OK) == 0) {
                    unlink(link.c_str());
                    if (symlink(("/dev/input/" + node).c_str(), link.c_str()) != 0) {
                        error = "cannot link " + link + ": " + strerror(errno);
                        return false;
                    }
                    printf("station_keys: touch panel %s is %s\n", node.c_str(), link.c_str());
                    return true;
                }
            }
            usleep(10000);
        }
        error = "the touch panel's event node never appeared";
        return false;
    }

    bool Send(const std::vector<Record> &records)
    {
        for (const Record &r : records) {
            input_event event = {};
            event.type = r.type;
            event.code = r.code;
            event.value = r.value;
            if (!WriteAll(fd_, &event, sizeof event))
                return false;
        }
        return true;
    }

    int fd_ = -1;
};

class Keys
{
  public:
    bool Open(const std::string &fifo, std::string &error)
    {
        // Read and write, so that the open does not wait for the program.
        fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0)
            error = "cannot open " + fifo + ": " + strerror(errno);
        return fd_ >= 0;
    }
    bool Word(uint32_t word) { return WriteAll(fd_, &word, sizeof word); }

  private:
    int fd_ = -1;
};

bool Play(const simscript::Step &step, Touch &touch, Keys &keys, std::string &error)
{
    using siminput::Keypad;
    using simscript::Verb;
    bool done = false;
    switch (step.verb) {
    case Verb::Tap:
        done = touch.Press(step.x, step.y) && touch.Release();
        break;
    case Verb::Press:
        done = touch.Press(step.x, step.y);
        break;
    case Verb::Move:
        done = touch.Move(step.x, step.y);
        break;
    case Verb::Release:
        done = touch.Release();
        break;
    case Verb::Key:
        done = keys.Word(Keypad::KeyDownWord(step.key)) && keys.Word(Keypad::KeyUpWord(step.key));
        break;
    case Verb::KeyDown:
        done = keys.Word(Keypad::KeyDownWord(step.key));
        break;
    case Verb::KeyUp:
        done = keys.Word(Keypad::KeyUpWord(step.key));
        break;
    case Verb::Knob:
        done = true;
        for (unsigned i = 0; i < step.steps && done; i++)
            done = keys.Word(Keypad::KnobWord(step.clockwise));
        break;
    case Verb::Wait:
        usleep(static_cast<useconds_t>(step.ms * 1000));
        return true;
    case Verb::Quit:
        return true;
    default:
        error = "not an input step";
        return false;
    }
    if (!done)
        error = std::string("the device took no more records: ") + strerror(errno);
    return done;
}

int Usage()
{
    fprintf(stderr, "usage: station_keys --touch LINK --keypad FIFO FILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string link, fifo, file;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if ((arg == "--touch" || arg == "--keypad") && i + 1 < argc)
            (arg == "--touch" ? link : fifo) = argv[++i];
        else if (file.empty() && arg.rfind("--", 0) != 0)
            file = arg;
        else
            return Usage();
    }
    if (link.empty() || fifo.empty() || file.empty())
        return Usage();

    Touch touch;
    Keys keys;
    std::string error;
    if (!keys.Open(fifo, error) || !touch.Create(link, error)) {
        fprintf(stderr, "station_keys: %s\n", error.c_str());
        return 1;
    }
    // A serial line is answered on itself; a script file on standard output.
    int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0 && isatty(in)) {
        close(in);
        in = open(file.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        MakeRaw(in);
    }
    if (in < 0) {
        fprintf(stderr, "station_keys: cannot open %s: %s\n", file.c_str(), strerror(errno));
        return 1;
    }
    const int out = isatty(in) ? in : STDOUT_FILENO;
    fflush(stdout);

    std::string line;
    while (ReadLine(in, line)) {
        std::string reason;
        const auto steps = simscript::ParseScript(line, reason);
        bool played = steps.has_value();
        bool quit = false;
        for (size_t i = 0; played && i < steps->size(); i++) {
            played = Play((*steps)[i], touch, keys, reason);
            quit = quit || (*steps)[i].verb == simscript::Verb::Quit;
        }
        const std::string answer = played ? "ok\n" : "error: " + reason + "\n";
        if (!WriteAll(out, answer.data(), answer.size()) || quit)
            break;
    }
    return 0;
}
