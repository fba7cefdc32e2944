/*
 * Keeps the named faults a user can switch on and off in the simulated test station, and the code
 * that carries each one out. One static table pairs a fault's name and number range with a
 * function acting on the station's models. Text such as "sensor-absent" or
 * "module-eeprom-stuck-page=3" is first matched against the table by Lookup, and SwitchFault then
 * runs the matched entry's function. Checking a name needs no station, so KnownFault can answer
 * before one is built.
 */
#include "sim/instrument/fault_table.h"

#include "sim/hw/bus_lines_model.h"

#include <cstdlib>
#include <functional>

namespace siminstrument
{
namespace
{

// Ties what a user sees of a fault to the code that switches it. The number matters only to
// entries whose `numbers` is not 0; the others ignore it.
struct FaultAction {
    FaultName name;
    // Returns false when the station lacks the fault's model.
    std::function<bool(simstation::Station &, unsigned number, bool on)> apply;
};

bool FixtureFault(simstation::Station &station, simfixture::Fault fault, bool on)
{
    // The station has no fixture model when its serial port is mapped to a host device; false lets
    // SwitchFault explain that.
    if (station.fixture() == nullptr)
        return false;
    // The model is given one fault value, so switching off passes None whichever fixture fault was
    // set before.
    station.fixture()->set_fault(on ? fault : simfixture::Fault::None);
    return true;
}

auto Fixture(simfixture::Fault fault)
{
    return [fault](simstation::Station &station, unsigned, bool on) {
        return FixtureFault(station, fault, on);
    };
}

auto BusDevice(bus_device device)
{
    return [device](simstation::Station &station, unsigned, bool on) {
        // The flag is inverted: switching the fault on marks the device as not present. The change
        // is made under the bus guard, as other code here does when it touches the module bus.
        station.bus_guard().Hold(
            [&] { bus_lines_set_present(&station.module_bus(), device, on ? 0 : 1); });
        return true;
    };
}

const std::vector<FaultAction> &Actions()
{
    // Built on the first call and kept for the whole run, so the entry pointers that Lookup hands
    // out stay valid.
    static const std::vector<FaultAction> actions = {
        {{"fixture-silent", "the fixture never answers", 0}, Fixture(simfixture::Fault::Silent)},
        {{"fixture-garbage", "the fixture answers with line noise", 0},
         Fixture(simfixture::Fault::Garbage)},
        {{"fixture-wrong-echo", "the fixture's replies name another channel", 0},
         Fixture(simfixture::Fault::WrongEcho)},
        {{"fixture-wrong-length", "the fixture's replies have the wrong length", 0},
         Fixture(simfixture::Fault::WrongLength)},
        {{"fixture-late", "the fixture answers after the station stopped waiting", 0},
         Fixture(simfixture::Fault::LateReply)},
        {{"fixture-unplugged", "the fixture's cable is out: nothing crosses it", 0},
         [](simstation::Station &station, unsigned, bool on) {
             if (station.fixture() == nullptr)
                 return false;
             station.fixture()->set_unplugged(on);
             return true;
         }},
        {{"serial-settings-refused", "the serial port refuses its line settings", 0},
         [](simstation::Station &station, unsigned, bool on) {
             if (station.fixture() == nullptr)
                 return false;
             station.fixture()->line().set_refused(on);
             return true;
         }},
        {{"module-eeprom-absent", "the optical module's EEPROM does not answer", 0},
         BusDevice(BUS_DEVICE_EEPROM)},
        {{"module-eeprom-stuck-page", "a page of the module's EEPROM keeps its contents",
          AT24C512_PAGES},
         [](simstation::Station &station, unsigned page, bool on) {
             // Lookup has already checked that the page is below AT24C512_PAGES.
             station.bus_guard().Hold(
                 [&] { bus_lines_set_stuck_page(&station.module_bus(), page, on ? 1 : 0); });
             return true;
         }},
        {{"sensor-absent", "the optical module's temperature sensor does not answer", 0},
         BusDevice(BUS_DEVICE_SENSOR)},
        {{"fpga-write-error", "the FPGA's configuration interface stops taking bytes", 0},
         [](simstation::Station &station, unsigned, bool on) {
             // Both FPGA faults set the same value, so switching on one replaces the other, and
             // switching off either sends None.
             station.fpga_download().set_fault(on ? simboard::FpgaDownload::Fault::WriteError
                                                  : simboard::FpgaDownload::Fault::None);
             return true;
         }},
        {{"fpga-configure-error", "the FPGA never reports its configuration done", 0},
         [](simstation::Station &station, unsigned, bool on) {
             station.fpga_download().set_fault(on ? simboard::FpgaDownload::Fault::ConfigureError
                                                  : simboard::FpgaDownload::Fault::None);
             return true;
         }},
    };
    return actions;
}

// Splits NAME=N; false when the text is not one of the table's faults in
// its form.
bool Lookup(const std::string &text, const FaultAction *&action, unsigned &number)
{
    const size_t equals = text.find('=');
    // Without "=", `equals` is npos and substr takes the whole text as the name.
    const std::string name = text.substr(0, equals);
    for (const FaultAction &entry : Actions()) {
        if (name != entry.name.name)
            continue;
        if (entry.name.numbers == 0) {
            // A fault without a number refuses one: "sensor-absent=1" is not accepted.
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
        // Empty digits need their own test, because strtoul then stops at the terminating zero and
        // looks successful. A leading minus is refused because strtoul would negate the value into
        // a large unsigned one. "12x" fails since parsing stops at the x, and an overflow yields
        // ULONG_MAX, which the range test rejects. Valid numbers run from 0 to `numbers` - 1.
        if (digits.empty() || *end != '\0' || digits[0] == '-' || value >= entry.name.numbers)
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
    // Copied once from the action table, in its order, so a fault added there is listed here too.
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
        error = "no fault \"" + text + "\"";
        return false;
    }
    // The functions in the table return false only when the fixture model is absent, which is why
    // one message serves them all. A new entry that fails for another reason would need its own.
    if (!action->apply(station, number, on)) {
        error = "fault \"" + text + "\" needs the fixture model, and the serial port is mapped";
        return false;
    }
    return true;
}

} // namespace siminstrument
