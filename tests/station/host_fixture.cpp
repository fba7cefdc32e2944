#include "tests/station/host_fixture.h"

#include "sim/hw/fpga_window.h"
#include "sim/optical/module_params.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace station
{

namespace
{

// The laser's pulse as the fixture's pulse counter sees it, as in the
// simulated station.
constexpr simfixture::PulseReading kLaserPulse = {10.0f, 1000};

// How often the host's line takes over the settings the guest's UART runs
// with, and how long a probe reading may take through the emulator.
constexpr auto kSettingsPoll = std::chrono::milliseconds(2);
constexpr std::chrono::seconds kProbePatience{10};

} // namespace

HostFixture::HostFixture(uint32_t noise_seed) : optics_(noise_seed)
{
    board_ = std::make_unique<simfixture::FixtureBoard>(simfixture::ChannelSources{
        [this](uint8_t channel, float &volts) { return ModulePoint(channel, volts); },
        [this](uint8_t channel, float &volts) { return supplies_.read(channel, volts); },
        [](uint8_t) { return kLaserPulse; }});
    settings_ = std::thread(&HostFixture::FollowLineSettings, this);
}

HostFixture::~HostFixture()
{
    stop_ = true;
    settings_.join();
}

bool HostFixture::ConnectProbe(const std::string &socket_path, std::string &error)
{
    std::lock_guard<std::mutex> lock(probe_mutex_);
    probe_connected_ = probe_.Connect(socket_path, std::chrono::seconds(60), error);
    return probe_connected_;
}

// The module's DAC registers as the guest's driver reads them, set into a
// window of the module model's own kind.
bool HostFixture::ModulePoint(uint8_t channel, float &volts)
{
    using namespace simoptical;
    std::string answer, error;
    {
        std::lock_guard<std::mutex> lock(probe_mutex_);
        if (!probe_connected_)
            return false;
        std::ostringstream request;
        request << std::hex << "regs " << kAtt0Dac << " " << kAtt1Dac << " " << kVddDac << " "
                << kApdDac;
        if (!probe_.Request(request.str(), answer, kProbePatience, error)) {
            fprintf(stderr, "station: fixture probe: %s\n", error.c_str());
            return false;
        }
    }
    if (answer.rfind("error", 0) == 0) {
        fprintf(stderr, "station: fixture probe: %s\n", answer.c_str());
        return false;
    }
    fpga_window window = {};
    std::istringstream values(answer);
    std::string pair;
    while (values >> pair) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            break;
        const unsigned long index = strtoul(pair.substr(0, equals).c_str(), nullptr, 16);
        if (index < FPGA_WINDOW_REGS)
            window.regs[index] =
                static_cast<uint16_t>(strtoul(pair.substr(equals + 1).c_str(), nullptr, 16));
    }
    return optics_.read_test_point(window, channel, volts);
}

// A pseudo-terminal keeps the baud rate QEMU sets on it from the guest's
// UART (data bits and parity it forces to 8 and none): the wire model
// frames by what the line holds.
void HostFixture::FollowLineSettings()
{
    const int line = open(board_->port_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0) {
        perror("station: fixture line");
        return;
    }
    while (!stop_) {
        struct termios settings;
        if (tcgetattr(line, &settings) == 0)
            board_->line().set(settings);
        std::this_thread::sleep_for(kSettingsPoll);
    }
    close(line);
}

} // namespace station
