#include "sim/station/station.h"

#include "platform/platform.h"
#include "sim/board/bitstreams.h"
#include "sim/fixture/serial_line.h"
#include "sim/optical/test_points.h"

#include <stdexcept>

namespace simstation
{

namespace
{

constexpr const char *kSerialPort = "/dev/ttyS0";

// The laser's pulse as the fixture's pulse counter sees it.
constexpr simfixture::PulseReading kLaserPulse = {10.0f, 1000};

std::unique_ptr<fpga_window> MakeWindow()
{
    auto window = std::make_unique<fpga_window>();
    fpga_window_init(window.get(), plat_monotonic_us);
    return window;
}

// The FPGA window stands in for the plain one the module would map.
std::shared_ptr<opticsim::Module> InstallOpticModule(fpga_window &window)
{
    opticsim::Options options;
    options.window_ops = &fpga_window_ops;
    options.window_ctx = &window;
    std::shared_ptr<opticsim::Module> module = opticsim::install(options);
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

Station::Station()
    : window_(MakeWindow()), optic_module_(InstallOpticModule(*window_)),
      fpga_download_(window_.get()), keypad_(std::make_shared<siminput::Keypad>()),
      modules_(fpga_download_.device(), keypad_),
      fixture_(simfixture::ChannelSources{
          [this](uint8_t channel, float &volts) {
              return simoptical::read_test_point(*window_, channel, volts);
          },
          [this](uint8_t channel, float &volts) { return supplies_.read(channel, volts); },
          [](uint8_t) { return kLaserPulse; }}),
      board_eeprom_(std::make_shared<simboard::BoardEeprom>()),
      board_bus_(MakeBoardBus(board_eeprom_)),
      sd_card_("/mnt/sdcard", "sdcard", simboard::RemovableMedium::State::Present)
{
    if (!simplat::active())
        throw std::logic_error("the station needs an instrument set up first");
    if (!simboard::install_bitstreams())
        throw std::runtime_error("cannot install the bitstream files");
    simplat::add_device(kSerialPort,
                        std::make_shared<simfixture::SerialLine>(
                            fixture_.port_path(), [this](size_t n) { fixture_.note_sent(n); }));
    window_->capture_ctx = this;
    window_->capture = Capture;
}

Station::~Station()
{
    window_->capture = nullptr;
    simplat::remove_device(kSerialPort);
}

void Station::Capture(void *ctx, uint16_t *samples, unsigned int count)
{
    auto *station = static_cast<Station *>(ctx);
    if (simboard::IsAdcCheckCapture(*station->window_))
        station->adc_check_input_.fill(samples, count);
}

} // namespace simstation
