// The simulated test station: the instrument's board and optical-module
// models and the fixture board, wired together and reachable through the
// platform seam (the serial port, the GPIO and insmod commands, the
// download device once its module is loaded, the bitstream files).
// Needs an instrument set up (simplat::setup or ScopedInstrument) and must
// go before it.
#pragma once

#include "sim/board/fpga_download.h"
#include "sim/board/kernel_modules.h"
#include "sim/board/strapping_pins.h"
#include "sim/board/supply_points.h"
#include "sim/fixture/fixture_board.h"
#include "sim/hw/fpga_window.h"

#include <memory>

namespace simstation
{

class Station
{
  public:
    Station();
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    fpga_window &window() { return *window_; }
    simboard::StrappingPins &pins() { return pins_; }
    simboard::FpgaDownload &fpga_download() { return fpga_download_; }
    simboard::KernelModules &modules() { return modules_; }
    simboard::SupplyPoints &supplies() { return supplies_; }
    simfixture::FixtureBoard &fixture() { return fixture_; }

  private:
    std::unique_ptr<fpga_window> window_;
    simboard::StrappingPins pins_;
    simboard::FpgaDownload fpga_download_;
    simboard::KernelModules modules_;
    simboard::SupplyPoints supplies_;
    simfixture::FixtureBoard fixture_;
};

} // namespace simstation
