#include "sim/station/fault_table.h"

#include "platform/sim/sim_platform.h"
#include "sim/hw/bus_lines_model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

namespace simstation
{
namespace
{

// Switches the fault; an empty text, or why it cannot be had in this
// station.
using FaultSwitch = std::function<std::string(simstation::Station &, unsigned number, bool on)>;

struct FaultAction {
    FaultName name;
    FaultSwitch apply;
};

const char *const kNoFixture = "needs the fixture model, and the serial port is mapped";

// Faults of the fixture model, absent when the serial port is mapped.
FaultSwitch OnFixture(std::function<void(simfixture::FixtureBoard &, bool on)> change)
{
    return [change](simstation::Station &station, unsigned, bool on) {
        if (station.fixture() == nullptr)
            return std::string(kNoFixture);
        change(*station.fixture(), on);
        return std::string();
    };
}

FaultSwitch Fixture(simfixture::Fault fault)
{
    return OnFixture([fault](simfixture::FixtureBoard &fixture, bool on) {
        fixture.set_fault(on ? fault : simfixture::Fault::None);
    });
}

// Faults that take effect at once and always can.
FaultSwitch Always(std::function<void(simstation::Station &, unsigned number, bool on)> change)
{
    return [change](simstation::Station &station, unsigned number, bool on) {
        change(station, number, on);
        return std::string();
    };
}

// A fault of a model with a fault setting: on sets it, off sets None.
template <typename Model, typename Fault>
FaultSwitch ModelFault(Model &(simstation::Station::*model)(), Fault fault)
{
    return Always([model, fault](simstation::Station &station, unsigned, bool on) {
        (station.*model)().set_fault(on ? fault : Fault::None);
    });
}

// Changes on the module's buses wait for the driver's access in progress.
FaultSwitch OnModuleBus(std::function<void(bus_lines &, unsigned number, bool on)> change)
{
    return Always([change](simstation::Station &station, unsigned number, bool on) {
        station.bus_guard().Hold([&] { change(station.module_bus(), number, on); });
    });
}

// A supply rail reading a quarter of a volt below a healthy board's: far
// outside the voltage check's window of every rail (a few per cent).
constexpr float kSupplySag = 0.25f;

bool SupplyChannel(unsigned channel)
{
    float healthy = 0.0f;
    return channel <= UINT8_MAX &&
           simboard::SupplyPoints().read(static_cast<uint8_t>(channel), healthy);
}

std::string SupplyLow(simstation::Station &station, unsigned channel, bool on)
{
    float healthy = 0.0f;
    simboard::SupplyPoints().read(static_cast<uint8_t>(channel), healthy);
    station.supplies().set(static_cast<uint8_t>(channel), on ? healthy - kSupplySag : healthy);
    return std::string();
}

bool FixtureChannel(unsigned channel)
{
    return channel <= UINT8_MAX;
}

bool EepromPage(unsigned page)
{
    return page < AT24C512_PAGES;
}

// The optical module's make-up changes under the model's own lock.
FaultSwitch OnOptics(std::function<void(simoptical::ModuleParams &, bool on)> change)
{
    return Always([change](simstation::Station &station, unsigned, bool on) {
        station.optics().update([&](simoptical::ModuleParams &params) { change(params, on); });
    });
}

// A DAC whose output keeps the code it has when the fault comes.
FaultSwitch StuckDac(simoptical::DacRegister dac)
{
    return Always([dac](simstation::Station &station, unsigned, bool on) {
        const uint16_t code = fpga_window_peek(&station.window(), dac);
        station.optics().update([&](simoptical::ModuleParams &params) {
            if (on)
                params.stuck_dacs[dac] = code;
            else
                params.stuck_dacs.erase(dac);
        });
    });
}

// The receiver stages the fixture's multiplexer selects.
constexpr int kReceiverChannels[] = {6300, 6301, 6303, 6307};

bool ReceiverChannel(unsigned channel)
{
    return std::find(std::begin(kReceiverChannels), std::end(kReceiverChannels),
                     static_cast<int>(channel)) != std::end(kReceiverChannels);
}

std::string DeadChannel(simstation::Station &station, unsigned channel, bool on)
{
    station.optics().update([&](simoptical::ModuleParams &params) {
        auto &dead = params.dead_channels;
        dead.erase(std::remove(dead.begin(), dead.end(), static_cast<int>(channel)), dead.end());
        if (on)
            dead.push_back(static_cast<int>(channel));
    });
    return std::string();
}

// A loss at which the optical path check calls the path bad.
constexpr float kDirtyConnectorDb = 4.0f;

// A level whose check result, about 0.12, lies below the check's window.
constexpr uint16_t kAdcLevelOutOfWindow = 40000;

const std::vector<FaultAction> &Actions()
{
    using simboard::RemovableMedium;
    static const std::vector<FaultAction> actions = {
        {{"fixture-silent", "the fixture never answers", nullptr},
         Fixture(simfixture::Fault::Silent)},
        {{"fixture-garbage", "the fixture answers with line noise", nullptr},
         Fixture(simfixture::Fault::Garbage)},
        {{"fixture-wrong-echo", "the fixture's replies name another channel", nullptr},
         Fixture(simfixture::Fault::WrongEcho)},
        {{"fixture-wrong-length", "the fixture's replies have the wrong length", nullptr},
         Fixture(simfixture::Fault::WrongLength)},
        {{"fixture-late", "the fixture answers after the station stopped waiting", nullptr},
         Fixture(simfixture::Fault::LateReply)},
        {{"fixture-unplugged", "the fixture's cable is out: nothing crosses it", nullptr},
         OnFixture([](simfixture::FixtureBoard &fixture, bool on) { fixture.set_unplugged(on); })},
        {{"fixture-probe-broken", "one fixture channel (N) never answers", FixtureChannel},
         [](simstation::Station &station, unsigned channel, bool on) {
             if (station.fixture() == nullptr)
                 return std::string(kNoFixture);
             station.fixture()->set_channel_fault(static_cast<uint8_t>(channel),
                                                  on ? simfixture::Fault::Silent
                                                     : simfixture::Fault::None);
             return std::string();
         }},
        {{"serial-settings-refused", "the serial port refuses its line settings", nullptr},
         OnFixture(
             [](simfixture::FixtureBoard &fixture, bool on) { fixture.line().set_refused(on); })},
        {{"supply-low", "main-board supply N (fixture channel 12 to 35) out of range",
          SupplyChannel},
         SupplyLow},
        {{"module-eeprom-absent", "the optical module's EEPROM does not answer", nullptr},
         OnModuleBus([](bus_lines &bus, unsigned, bool on) {
             bus_lines_set_present(&bus, BUS_DEVICE_EEPROM, on ? 0 : 1);
         })},
        {{"module-eeprom-stuck-page", "page N of the module's EEPROM keeps its contents",
          EepromPage},
         OnModuleBus([](bus_lines &bus, unsigned page, bool on) {
             bus_lines_set_stuck_page(&bus, page, on ? 1 : 0);
         })},
        {{"dirty-connector", "a dirty connector in the laser's path (4 dB)", nullptr},
         OnOptics([](simoptical::ModuleParams &params, bool on) {
             params.connector_loss_db = on ? kDirtyConnectorDb : 0.0f;
         })},
        {{"light-on-fibre", "continuous light on the fibre", nullptr},
         OnOptics([](simoptical::ModuleParams &params, bool on) { params.light_on_fibre = on; })},
        {{"five-metre-fibre", "the deviation adjustment's 5 m fibre in place of the 1 to 2 km reel",
          nullptr},
         OnOptics([](simoptical::ModuleParams &params, bool on) {
             (on ? simoptical::plug_five_metre_fibre : simoptical::plug_long_fibre)(params);
         })},
        {{"dac-stuck-vdd", "the VDD DAC keeps its code", nullptr}, StuckDac(simoptical::kVddDac)},
        {{"dac-stuck-apd", "the APD DAC keeps its code", nullptr}, StuckDac(simoptical::kApdDac)},
        {{"dac-stuck-att0", "the ATT0 DAC keeps its code", nullptr},
         StuckDac(simoptical::kAtt0Dac)},
        {{"dac-stuck-att1", "the ATT1 DAC keeps its code", nullptr},
         StuckDac(simoptical::kAtt1Dac)},
        {{"receiver-channel-dead", "receiver stage N (6300, 6301, 6303 or 6307) is dead",
          ReceiverChannel},
         DeadChannel},
        {{"sensor-absent", "the optical module's temperature sensor does not answer", nullptr},
         OnModuleBus([](bus_lines &bus, unsigned, bool on) {
             bus_lines_set_present(&bus, BUS_DEVICE_SENSOR, on ? 0 : 1);
         })},
        {{"board-eeprom-absent", "the main board's EEPROM does not answer", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.board_eeprom().set_present(!on);
         })},
        {{"board-eeprom-stuck-page", "page N of the main board's EEPROM keeps its contents",
          EepromPage},
         Always([](simstation::Station &station, unsigned page, bool on) {
             station.board_eeprom().set_page_stuck(page, on);
         })},
        {{"sd-card-removed", "no SD card in its slot", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.sd_card().set(on ? RemovableMedium::State::Absent
                                      : RemovableMedium::State::Present);
         })},
        {{"sd-card-read-only", "the SD card is write-protected", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.sd_card().set(on ? RemovableMedium::State::ReadOnly
                                      : RemovableMedium::State::Present);
         })},
        {{"sd-card-full", "the SD card has no room left", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             simplat::set_full(station.sd_card().mount_point(), on);
         })},
        {{"usb-stick-removed", "no USB stick plugged in", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.usb().set_sticks(on ? 0 : 1);
         })},
        {{"usb-stick-read-only", "the USB stick is write-protected", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.usb().set_read_only(on);
         })},
        {{"rtc-absent", "the main board has no real-time clock", nullptr},
         ModelFault(&simstation::Station::rtc, simboard::Rtc::Fault::Absent)},
        {{"rtc-stopped", "the real-time clock's oscillator stopped", nullptr},
         ModelFault(&simstation::Station::rtc, simboard::Rtc::Fault::Stopped)},
        {{"power-controller-absent", "the main board has no power controller", nullptr},
         ModelFault(&simstation::Station::power, simboard::PowerController::Fault::Absent)},
        {{"battery-absent", "no battery in the instrument", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             simboard::PowerState state = station.power().state();
             state.battery = !on;
             station.power().set(state);
         })},
        {{"adc-check-out-of-window", "the FPGA's ADC reads its test level wrongly", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             station.adc_check_input().set(on ? kAdcLevelOutOfWindow
                                              : simboard::AdcCheckInput::kHealthyLevel);
         })},
        {{"fpga-ddr-bad", "the FPGA's DDR memory reports an error", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             fpga_window_set_ddr_status(&station.window(),
                                        on ? FPGA_DDR_ERROR : FPGA_DDR_CALIBRATED);
         })},
        {{"fpga-acquisition-stalls", "an acquisition never becomes ready", nullptr},
         Always([](simstation::Station &station, unsigned, bool on) {
             fpga_window_set_acq_fault(&station.window(),
                                       on ? FPGA_ACQ_NEVER_READY : FPGA_ACQ_WORKS);
         })},
        {{"fpga-write-error", "the FPGA's configuration interface stops taking bytes", nullptr},
         ModelFault(&simstation::Station::fpga_download,
                    simboard::FpgaDownload::Fault::WriteError)},
        {{"fpga-configure-error", "the FPGA never reports its configuration done", nullptr},
         ModelFault(&simstation::Station::fpga_download,
                    simboard::FpgaDownload::Fault::ConfigureError)},
    };
    return actions;
}

// Splits NAME=N; false when the text is not one of the table's faults in
// its form.
bool Lookup(const std::string &text, const FaultAction *&action, unsigned &number)
{
    const size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    for (const FaultAction &entry : Actions()) {
        if (name != entry.name.name)
            continue;
        if (entry.name.takes == nullptr) {
            if (equals != std::string::npos)
                return false;
            action = &entry;
            number = 0;
            return true;
        }
        if (equals == std::string::npos)
            return false;
        const std::string digits = text.substr(equals + 1);
        char *end = nullptr;
        const unsigned long value = strtoul(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || digits[0] == '-' || value > UINT_MAX ||
            !entry.name.takes(static_cast<unsigned>(value)))
            return false;
        action = &entry;
        number = static_cast<unsigned>(value);
        return true;
    }
    return false;
}

} // namespace

const std::vector<FaultName> &Faults()
{
    static const std::vector<FaultName> names = [] {
        std::vector<FaultName> list;
        for (const FaultAction &entry : Actions())
            list.push_back(entry.name);
        return list;
    }();
    return names;
}

bool KnownFault(const std::string &text)
{
    const FaultAction *action = nullptr;
    unsigned number = 0;
    return Lookup(text, action, number);
}

bool SwitchFault(simstation::Station &station, const std::string &text, bool on, std::string &error)
{
    const FaultAction *action = nullptr;
    unsigned number = 0;
    if (!Lookup(text, action, number)) {
        const std::string name = text.substr(0, text.find('='));
        error = "no fault \"" + text + "\"";
        for (const FaultAction &entry : Actions())
            if (name == entry.name.name && entry.name.takes != nullptr)
                error += ": " + std::string(entry.name.what);
        return false;
    }
    error = action->apply(station, number, on);
    if (error.empty())
        return true;
    error = "fault \"" + text + "\" " + error;
    return false;
}

} // namespace simstation
