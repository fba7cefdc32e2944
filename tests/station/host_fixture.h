// The test fixture on the host, on the far side of the guest's real 16550
// UART: the fixture board's firmware and wire model (sim/fixture) on a
// pseudo-terminal that QEMU drives as a real serial line, so the baud rate
// the station sets in the guest reaches the host's line and the wire model
// frames by it. Its probes on the optical module's test points follow the
// module's DACs, read from the guest's FPGA registers by station_probe;
// the main board's supplies are the healthy board's.
#pragma once

#include "sim/board/supply_points.h"
#include "sim/fixture/fixture_board.h"
#include "sim/optical/optical_module.h"
#include "tests/station/line_socket.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace station
{

class HostFixture
{
  public:
    // `noise_seed` seeds the module's reading noise as fctbench-sim's
    // --seed does.
    explicit HostFixture(uint32_t noise_seed);
    ~HostFixture();
    HostFixture(const HostFixture &) = delete;
    HostFixture &operator=(const HostFixture &) = delete;

    // The pseudo-terminal QEMU opens as the guest's first serial port.
    const std::string &line_path() const { return board_->port_path(); }

    // Connects the probes to the guest's station_probe line; false with
    // `error` filled.
    bool ConnectProbe(const std::string &socket_path, std::string &error);

  private:
    bool ModulePoint(uint8_t channel, float &volts);
    void FollowLineSettings();

    simoptical::OpticalModule optics_;
    simboard::SupplyPoints supplies_;
    std::mutex probe_mutex_;
    LineSocket probe_;
    bool probe_connected_ = false;
    std::unique_ptr<simfixture::FixtureBoard> board_;
    std::atomic<bool> stop_{false};
    std::thread settings_;
};

} // namespace station
