/*
 * Builds a simulated instrument, plugs a fixture board in as its serial port and answers the
 * board's measurement callbacks from values the test has set. Setters and callbacks share one
 * mutex, so a test may change a value while the board is answering.
 */
#include "tests/optical/fixture_harness.h"

#include "app/optical/fixture_link.h"
#include "app/optical/opm_share.h"
#include "tests/optical/shown_texts.h"

namespace optical_test
{

FixtureHarness::FixtureHarness(double clock_speed) : instrument_(clock_speed)
{
    board_ = std::make_unique<simfixture::FixtureBoard>(simfixture::ChannelSources{
        [this](uint8_t channel, float &volts) { return read_point(channel, volts); },
        [this](uint8_t channel, float &volts) { return read_point(channel, volts); },
        [this](uint8_t) {
            std::lock_guard<std::mutex> lock(mutex_);
            return pulse_;
        }});
    simplat::add_device("/dev/ttyS0", board_->port());
    clear_shown_texts();
}

FixtureHarness::~FixtureHarness()
{
    FixtureClosePort();
    MutexLock(&OPMGUIShare.mutex);
    // OPMGUIShare outlives the test, so a flag left set would make the next test start as
    // connected.
    OPMGUIShare.usIsConnect = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    board_.reset();
}

void FixtureHarness::set_point(uint8_t channel, float volts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    points_[channel] = volts;
}

void FixtureHarness::set_pulse(simfixture::PulseReading pulse)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pulse_ = pulse;
}

void FixtureHarness::unplug_port()
{
    simplat::remove_device("/dev/ttyS0");
}

bool FixtureHarness::read_point(uint8_t channel, float &volts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = points_.find(channel);
    // A channel without a point reports failure and leaves volts untouched.
    if (it == points_.end())
        return false;
    volts = it->second;
    return true;
}

std::vector<uint8_t> Frame(std::initializer_list<uint8_t> payload)
{
    // The length byte counts the payload and the closing '#' but not itself: {2, 2, 7} becomes 4,
    // 2, 2, 7, '#'.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(payload.size() + 1)};
    bytes.insert(bytes.end(), payload);
    bytes.push_back('#');
    return bytes;
}

} // namespace optical_test
