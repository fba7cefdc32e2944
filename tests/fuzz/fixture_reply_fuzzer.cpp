// What the fixture board answers, through the fixture link's receive and
// reply parsing: each transaction of the input first puts arbitrary bytes
// on the line from the fixture's side (a reply, garbage, several replies,
// or nothing), then runs one of the station's transactions or the connect
// button's toggle. The port is a real pseudo-terminal, so the link's
// terminal settings, drain and flush act on a real tty; the clock only
// counts, so its waits and time-outs pass at once.
//
// Input: transactions [what][detail][n][n bytes from the fixture]. A read
// that fails must leave the caller's value and count as they were.
#include "app/optical/fixture_codes.h"
#include "app/optical/fixture_connect.h"
#include "app/optical/fixture_link.h"
#include "app/optical/serial_port.h"
#include "app/optical/opm_share.h"
#include "platform/sim/sim_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// The fixture's end of the line: the master side of a pseudo-terminal
// whose slave is "/dev/ttyS0". A read on the port takes what the fixture
// has sent, as the port's one-second pause between bytes would end it
// when nothing more comes; it never waits for more.
class FixtureLine : public simplat::Device
{
  public:
    FixtureLine()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname(master_) == nullptr) {
            perror("fixture_reply_fuzzer: pseudo-terminal");
            abort();
        }
        slave_path_ = ptsname(master_);
    }

    ~FixtureLine() override { ::close(master_); }

    int master() const { return master_; }

    std::shared_ptr<simplat::OpenFile> open(int flags) override
    {
        const int fd = ::open(slave_path_.c_str(), flags | O_NOCTTY);
        if (fd < 0)
            return nullptr;
        return std::make_shared<Port>(fd);
    }

  private:
    class Port : public simplat::OpenFile
    {
      public:
        using OpenFile::OpenFile;
        ssize_t read(void *buf, size_t count) override
        {
            int waiting = 0;
            if (::ioctl(fd(), FIONREAD, &waiting) != 0 || waiting <= 0)
                return 0;
            return ::read(fd(), buf, count < static_cast<size_t>(waiting) ? count : waiting);
        }
    };

    int master_ = -1;
    std::string slave_path_;
};

FixtureLine &TheLine()
{
    static simplat::ScopedInstrument instrument;
    static FixtureLine *line = [] {
        simplat::set_counting_clock();
        auto line = std::make_shared<FixtureLine>();
        simplat::add_device(SERIAL_PORT_PATH, line);
        return line.get();
    }();
    return *line;
}

constexpr F32 kUntouchedValue = -12345.0f;
constexpr U32 kUntouchedCount = 0xA5A5A5A5u;

void Check(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "fixture_reply_fuzzer: %s\n", what);
        abort();
    }
}

// A read transaction; on failure the value and count stay as they were.
void Read(U08 what, U08 detail)
{
    const auto chanel = static_cast<AdcChanel>(what >> 3);
    F32 value = kUntouchedValue;
    U32 count = kUntouchedCount;
    S32 result;
    switch (detail % 4) {
    case 0:
        result = OPMGetAdcValue(chanel, ADCRANGE_2560MV, &value);
        break;
    case 1:
        result = OPMGetZhijuAdcValue(chanel, ADCRANGE_2560MV, &value, &count, GET_ZHIJU_ADC_VALUE,
                                     FIXTURE_REPLY_COUNT);
        break;
    case 2:
        result = OPMGetZhijuAdcValue(chanel, ADCRANGE_2560MV, &value, &count, GET_Pulse_Width,
                                     FIXTURE_REPLY_COUNT_LONG);
        break;
    default: // any command and expected length, the count not asked for
        result =
            OPMGetZhijuAdcValue(chanel, ADCRANGE_2560MV, &value, nullptr, detail >> 2, detail % 24);
        break;
    }
    if (result != 0) {
        Check(memcmp(&value, &kUntouchedValue, sizeof(value)) == 0, "a failed read stored a value");
        Check(count == kUntouchedCount, "a failed read stored a count");
    }
}

void Transaction(U08 what, U08 detail)
{
    switch (what % 8) {
    case 0:
    case 1:
    case 2:
    case 3:
        Read(what, detail);
        break;
    case 4:
        FixtureConnectOnce();
        break;
    case 5:
        OPMSetDacChnnel(static_cast<CommandList>(detail % 19), ADCRANGE_2560MV);
        break;
    case 6: // the connect button of one of the three windows
        (detail % 3 == 0   ? SerialInitThd
         : detail % 3 == 1 ? SerialInitThd1
                           : SerialInitThd2)(nullptr);
        break;
    default:
        FixtureClosePort();
        FixtureOpenPort();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The status texts go to windows that are not shown; the decoders'
    // console lines are not wanted.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        perror("/dev/null");
    TheLine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FixtureLine &line = TheLine();
    // Every input starts with the port open and no fixture connected.
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usIsConnect = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    FixtureOpenPort();
    size_t i = 0;
    while (i + 3 <= size) {
        const U08 what = data[i];
        const U08 detail = data[i + 1];
        const size_t n = std::min<size_t>(data[i + 2] % 32, size - i - 3);
        i += 3;
        if (n != 0 && write(line.master(), data + i, n) < 0)
            break;
        i += n;
        Transaction(what, detail);
        // The station's requests are not the point; keep the line from
        // filling up with them.
        tcflush(line.master(), TCIFLUSH);
    }
    FixtureClosePort();
    tcflush(line.master(), TCIOFLUSH);
    return 0;
}
