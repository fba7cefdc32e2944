#include "sim/station/station.h"

#include "platform/platform.h"
#include "sim/board/bitstreams.h"
#include "sim/hw/bus_lines_model.h"
#include "sim/optical/receiver_input.h"

#include <stdexcept>

namespace simstation
{

namespace
{

constexpr const char *kSerialPort = "/dev/ttyS0";
// Files reach the card and the stick as they are written, so the
// instrument's "sync" has nothing left to do.
constexpr const char *kSyncCommand = "sync";

// The laser's pulse as the fixture's pulse counter sees it.
constexpr simfixture::PulseReading kLaserPulse = {10.0f, 1000};

std::unique_ptr<fpga_window> MakeWindow()
{
    auto window = std::make_unique<fpga_window>();
    fpga_window_init(window.get(), plat_monotonic_us);
    return window;
}

// The FPGA window, behind the bus guard, stands in for the plain one the
// module would map.
std::shared_ptr<simkernel::Module> InstallOpticModule(fpga_window &window, BusGuard &guard)
{
    simkernel::Options options;
    options.window_ops = &BusGuard::kOps;
    options.window_ctx = &guard;
    std::shared_ptr<simkernel::Module> module = simkernel::install(options);
    window.lines = module->lines();
    return module;
}

// The bus driver's request 0x0709 drives the EEPROM's write-protect line.
simboard::I2cAdapter MakeBoardBus(const std::shared_ptr<simboard::BoardEeprom> &eeprom)
{
    return simboard::I2cAdapter({eeprom},
                                [eeprom](unsigned long on) { eeprom->set_write_protect(on != 0); });
}

} // namespace

Station::Station(StationOptions options)
    : window_(MakeWindow()), bus_guard_(std::make_unique<BusGuard>(*window_)),
      optic_module_(InstallOpticModule(*window_, *bus_guard_)),
      fpga_download_(window_.get(),
                     [this](const std::function<void()> &change) { bus_guard_->Hold(change); }),
      keypad_(options.keypad_device ? nullptr : std::make_shared<siminput::Keypad>()),
      modules_(fpga_download_.device(), options.keypad_device ? options.keypad_device : keypad_),
      board_eeprom_(std::make_shared<simboard::BoardEeprom>()),
      board_bus_(MakeBoardBus(board_eeprom_)),
      sd_card_("/mnt/sdcard", "sdcard", simboard::RemovableMedium::State::Present)
{
    if (!simplat::active())
        throw std::logic_error("the station needs an instrument set up first");
    if (!simboard::install_bitstreams())
        throw std::runtime_error("cannot install the bitstream files");
    if (!options.serial_device) {
        fixture_ = std::make_unique<simfixture::FixtureBoard>(simfixture::ChannelSources{
            [this](uint8_t channel, float &volts) {
                return optics_.read_test_point(*window_, channel, volts);
            },
            [this](uint8_t channel, float &volts) {
                return supplies_.measure(channel, fpga_window_peek(window_.get(), FPGA_REG_CTRLOUT),
                                         volts);
            },
            [](uint8_t) { return kLaserPulse; }});
        options.serial_device = fixture_->port();
    }
    simplat::add_device(kSerialPort, options.serial_device);
    if (!options.scanner_device) {
        scanner_ = std::make_shared<siminput::BarcodeScanner>();
        options.scanner_device = scanner_;
    }
    simplat::add_device(siminput::kScannerDevice, options.scanner_device);
    siminput::WriteInputDeviceList(true);
    simplat::add_command(kSyncCommand, [](const std::string &, std::string &) { return 0; });
    window_->capture = capture_hook;
    window_->capture_ctx = this;
    lm75_set_temperature_source(&module_bus().sensor, simoptical::ThermalModel::millicelsius,
                                &thermal_);
}

Station::~Station()
{
    lm75_set_temperature_source(&module_bus().sensor, nullptr, nullptr);
    window_->capture = nullptr;
    simplat::remove_command(kSyncCommand);
    simplat::remove_device(kSerialPort);
    simplat::remove_device(siminput::kScannerDevice);
}

void Station::capture_hook(void *ctx, uint16_t *samples, unsigned int count)
{
    static_cast<Station *>(ctx)->capture(samples, count);
}

// The one place that decides what the ADC digitises, from the FPGA's
// set-up (receiver_input.h): the main board's check input, or one of the
// optical module's inputs.
void Station::capture(uint16_t *samples, unsigned int count)
{
    const simoptical::ReceiverInput input = simoptical::receiver_input(*window_);
    if (input == simoptical::ReceiverInput::MainBoardAdcCheck) {
        adc_check_input_.fill(samples, count);
        return;
    }
    // A real fixture on a mapped port drives its stimulus unseen: taken as
    // a fresh fixture's. The receiver channels' stimulus follows the set
    // commands already sent, however fast the clock.
    simfixture::Outputs outputs;
    if (fixture_)
        outputs = input == simoptical::ReceiverInput::ChannelStimulus ? fixture_->settled_outputs()
                                                                      : fixture_->outputs();
    optics_.capture(input, *window_, {outputs.stimulus_high, outputs.channel}, thermal_.celsius(),
                    samples, count);
}

} // namespace simstation
