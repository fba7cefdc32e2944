// The simulated test station: the instrument's board and optical-module
// models, mod_lightio built against the kernel shim, and the fixture board,
// wired together and reachable through the platform seam (the serial port,
// the GPIO and insmod commands, the download device and "/dev/optic0" once
// their modules are loaded, the bitstream files, the main board's EEPROM
// on "/dev/i2c-1", its RTC and power controller, the SD card at
// "/mnt/sdcard" and one USB stick at "/mnt/usb"). The module EEPROM lives
// in the instrument root, so the module keeps its calibration between runs.
// Needs an instrument set up (simplat::setup or ScopedInstrument) and must
// go before it.
#pragma once

#include "sim/board/adc_check_input.h"
#include "sim/board/board_eeprom.h"
#include "sim/board/fpga_download.h"
#include "sim/board/i2c_adapter.h"
#include "sim/board/kernel_modules.h"
#include "sim/board/power_controller.h"
#include "sim/board/removable_medium.h"
#include "sim/board/rtc.h"
#include "sim/board/strapping_pins.h"
#include "sim/board/supply_points.h"
#include "sim/board/usb_storage.h"
#include "sim/fixture/fixture_board.h"
#include "sim/hw/fpga_window.h"
#include "sim/input/barcode_scanner.h"
#include "sim/input/input_devices.h"
#include "sim/kernel/optic_module.h"
#include "sim/station/bus_guard.h"
#include "sim/optical/optical_module.h"
#include "sim/optical/thermal_model.h"

#include <memory>

namespace simstation
{

// What the station is built with instead of its own models.
struct StationOptions {
    // Behind "/dev/keyb0" once the keypad module is loaded; null: the
    // station's own simulated keypad.
    std::shared_ptr<simplat::Device> keypad_device;
    // The serial port "/dev/ttyS0"; null: the fixture board model on its
    // pseudo-terminal. A port of the caller's leaves the fixture model out.
    std::shared_ptr<simplat::Device> serial_device;
    // The barcode scanner's input device; null: the scanner model.
    std::shared_ptr<simplat::Device> scanner_device;
};

class Station
{
  public:
    explicit Station(StationOptions options = {});
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    fpga_window &window() { return *window_; }
    simkernel::Module &optic_module() { return *optic_module_; }
    // The EEPROM and the temperature sensor on register 1's lines.
    bus_lines &module_bus() { return *optic_module_->lines(); }
    simboard::StrappingPins &pins() { return pins_; }
    simboard::FpgaDownload &fpga_download() { return fpga_download_; }
    simboard::KernelModules &modules() { return modules_; }
    // The front panel's keys and knob, behind "/dev/keyb0" once the keypad
    // module is loaded; null when the keypad device is the caller's.
    siminput::Keypad *keypad() { return keypad_.get(); }
    simboard::SupplyPoints &supplies() { return supplies_; }
    // The fixture board model; null when the serial port is the caller's.
    simfixture::FixtureBoard *fixture() { return fixture_.get(); }
    // Changes to the module's bus devices go through here, between two
    // register accesses of the driver.
    BusGuard &bus_guard() { return *bus_guard_; }
    // The main board's EEPROM at 0x50 behind "/dev/i2c-1".
    simboard::BoardEeprom &board_eeprom() { return *board_eeprom_; }
    simboard::Rtc &rtc() { return rtc_; }
    simboard::PowerController &power() { return power_; }
    simboard::RemovableMedium &sd_card() { return sd_card_; }
    // The barcode scanner model; null when the scanner is the caller's.
    siminput::BarcodeScanner *scanner() { return scanner_.get(); }
    simboard::UsbStorage &usb() { return usb_; }
    // What the FPGA's ADC digitises during the main board's ADC check.
    simboard::AdcCheckInput &adc_check_input() { return adc_check_input_; }
    // The optical module behind the FPGA (test points, what its ADC
    // captures) and its temperature, which its LM75 reads.
    simoptical::OpticalModule &optics() { return optics_; }
    simoptical::ThermalModel &thermal() { return thermal_; }

  private:
    // The FPGA window's capture hook: fills each capture from the model
    // that drives the ADC at that moment.
    static void capture_hook(void *ctx, uint16_t *samples, unsigned int count);
    void capture(uint16_t *samples, unsigned int count);

    simoptical::OpticalModule optics_;
    simoptical::ThermalModel thermal_;
    std::unique_ptr<fpga_window> window_;
    std::unique_ptr<BusGuard> bus_guard_;
    std::shared_ptr<simkernel::Module> optic_module_;
    simboard::StrappingPins pins_;
    simboard::FpgaDownload fpga_download_;
    std::shared_ptr<siminput::Keypad> keypad_;
    simboard::KernelModules modules_;
    simboard::SupplyPoints supplies_;
    std::unique_ptr<simfixture::FixtureBoard> fixture_;
    std::shared_ptr<simboard::BoardEeprom> board_eeprom_;
    simboard::I2cAdapter board_bus_;
    simboard::Rtc rtc_;
    simboard::PowerController power_;
    simboard::RemovableMedium sd_card_;
    simboard::UsbStorage usb_;
    simboard::AdcCheckInput adc_check_input_;
    std::shared_ptr<siminput::BarcodeScanner> scanner_;
};

} // namespace simstation
