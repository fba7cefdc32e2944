/*
 * Turns an argument list into an Options value or a refusal, and builds the help text.
 * ParseOptions reads the arguments left to right, handles the plain switches itself and looks up
 * each other name in one table, whose entries check the value and store it. The same entry
 * supplies the words for a refusal, so rule and message sit side by side. Nothing is rolled back
 * on a refusal, so the options are meant for use only after Parsed::Run.
 */
#include "sim/cli/options.h"

#include "platform/sim/sim_platform.h"
#include "sim/station/fault_table.h"
#include "sim/station/thermal_setting.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace simcli
{
namespace
{

// Mapping accepts these names only. The --map refusal and the usage text spell the list out by
// hand, so a device added here has to be added there too.
const char *const kMappableDevices[] = {"/dev/ttyS0", "/dev/event2", "/dev/keyb0",
                                        "/dev/input/event3"};

// A number from `least` to `most`.
bool Between(const std::string &text, double least, double most, double &value)
{
    // strtod reads nothing from an empty text and leaves end on its terminating zero, so the check
    // below would take it for a complete 0.
    if (text.empty())
        return false;
    char *end = nullptr;
    const double parsed = strtod(text.c_str(), &end);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused. Trailing characters stop strtod early: "2x" leaves end on the x.
    if (*end != '\0' || !(parsed >= least && parsed <= most))
        return false;
    value = parsed;
    return true;
}

bool Unsigned32(const std::string &text, uint32_t &value)
{
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // only digits get through to it.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
    // 4294967296 fits the wider type and is caught by the second test; a text too long even for
    // that type sets ERANGE.
    if (errno != 0 || parsed > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Three digits 0 or 1.
bool Levels(const std::string &text, simboard::StrappingPins::Levels &levels)
{
    // The loop indexes text by the size of levels, so the lengths must match first. "001" gives 0,
    // 0, 1.
    if (text.size() != levels.size())
        return false;
    for (size_t i = 0; i < levels.size(); i++) {
        if (text[i] != '0' && text[i] != '1')
            return false;
        levels[i] = text[i] - '0';
    }
    return true;
}

// Splits at the first equals sign, so the host path may hold more of them: "/dev/ttyS0=/tmp/a=b"
// maps to "/tmp/a=b".
bool Mapping(const std::string &text, Options &options)
{
    const size_t equals = text.find('=');
    // An empty host path is refused because Options::mapped returns empty for a device without a
    // mapping, and the duplicate test below relies on that.
    if (equals == std::string::npos || equals + 1 == text.size())
        return false;
    DeviceMapping mapping{text.substr(0, equals), text.substr(equals + 1)};
    bool known = false;
    for (const char *device : kMappableDevices)
        known = known || mapping.device == device;
    if (!known || !options.mapped(mapping.device).empty())
        return false;
    options.maps.push_back(std::move(mapping));
    return true;
}

// An option taking a value: stores it, or says what a good value is.
struct ValueOption {
    const char *what; // the rule, for the refusal
    std::function<bool(const std::string &, Options &)> take;
};

// The table is built on the first call and shared by later ones, so iterators from separate calls
// can be compared, as ParseOptions does with end().
const std::map<std::string, ValueOption> &ValueOptions()
{
    // In entries of the form `(o.root = v, true)` the comma stores the value and yields true; the
    // check before && keeps a refused value from being stored.
    static const std::map<std::string, ValueOption> table = {
        {"--root",
         {"an instrument root directory",
          [](const std::string &v, Options &o) { return !v.empty() && (o.root = v, true); }}},
        {"--speed",
         {"a clock speed from 0.01 to 10000000",
          [](const std::string &v, Options &o) {
              return Between(v, simplat::kMinClockSpeed, simplat::kMaxClockSpeed, o.speed);
          }}},
        {"--seconds",
         {"a run time in seconds, more than 0 and at most a week (604800)",
          [](const std::string &v, Options &o) {
              // Between includes its lower bound, and 0 stands for no limit in Options, so an
              // explicit 0 is ruled out afterwards.
              return Between(v, 0.0, simplat::kLongestRunSeconds, o.seconds) && o.seconds > 0.0;
          }}},
        {"--strapping",
         {"three binary digits, the levels of PB8, PB9 and PB27",
          [](const std::string &v, Options &o) { return Levels(v, o.strapping); }}},
        {"--script",
         {"a scenario script file",
          [](const std::string &v, Options &o) { return !v.empty() && (o.script = v, true); }}},
        {"--shots",
         {"a screenshot directory",
          [](const std::string &v, Options &o) { return !v.empty() && (o.shots = v, true); }}},
        {"--seed",
         {"a seed, a whole number from 0 to 4294967295",
          [](const std::string &v, Options &o) { return Unsigned32(v, o.seed); }}},
        {"--fault",
         {"a fault name (see --help)",
          [](const std::string &v, Options &o) {
              return simstation::KnownFault(v) && (o.faults.push_back(v), true);
          }}},
        {"--thermal",
         {"a thermal profile (see --help)",
          [](const std::string &v, Options &o) {
              return simstation::ParseThermalSetting(v) && (o.thermal = v, true);
          }}},
        {"--trace-bus",
         {"a trace file",
          [](const std::string &v, Options &o) { return !v.empty() && (o.trace_bus = v, true); }}},
        {"--map",
         {"DEVICE=HOSTPATH with DEVICE one of /dev/ttyS0, /dev/event2, /dev/keyb0, "
          "/dev/input/event3, each once",
          [](const std::string &v, Options &o) { return Mapping(v, o); }}},
        {"--scale",
         {"a window scale, 1 or 2",
          [](const std::string &v, Options &o) {
              if (v != "1" && v != "2")
                  return false;
              o.scale = static_cast<unsigned>(v[0] - '0');
              return true;
          }}},
    };
    return table;
}

} // namespace

std::string Options::mapped(const std::string &device) const
{
    for (const DeviceMapping &mapping : maps)
        if (mapping.device == device)
            return mapping.host_path;
    return std::string();
}

// The first --help or mistake ends the walk: "--help --bogus" gives Help, "--bogus --help" gives
// Refused. When a single-valued option is repeated the last value wins, while --fault and --map
// collect theirs. error is written only with Refused.
Parsed ParseOptions(int argc, const char *const *argv, Options &options, std::string &error)
{
    for (int i = 1; i < argc; i++) {
        const std::string name = argv[i];
        if (name == "--help")
            return Parsed::Help;
        if (name == "--headless") {
            options.headless = true;
            continue;
        }
        if (name == "--random-module") {
            options.random_module = true;
            continue;
        }
        auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) {
            error = name + ": not an option of fctbench-sim (see --help)";
            return Parsed::Refused;
        }
        if (i + 1 >= argc) {
            error = name + ": needs " + option->second.what;
            return Parsed::Refused;
        }
        // The increment consumes the value, so the loop does not read it as an option name; it is
        // taken as it stands, even with leading dashes.
        const std::string value = argv[++i];
        if (!option->second.take(value, options)) {
            error = name + " " + value + ": not " + option->second.what;
            return Parsed::Refused;
        }
    }
    return Parsed::Run;
}

std::string Usage(const char *program)
{
    std::string text =
        std::string("usage: ") + program +
        " [options]\n"
        "The station's application in a simulated instrument: a window showing its\n"
        "screen (mouse = touch panel, keyboard = keypad, wheel = knob), or headless.\n"
        "\n"
        "  --root DIR         instrument root, kept between runs (default ./sim-root)\n"
        "  --speed N          clock speed: every wait is N times shorter (default 1)\n"
        "  --seconds S        stop after S real seconds (default: until closed or Ctrl-C)\n"
        "  --strapping ABC    levels of the board pins PB8, PB9, PB27 (default 001)\n"
        "  --headless         no window (also without a display); with --script, run\n"
        "                     the script and stop\n"
        "  --script FILE      run a scenario script beside the instrument\n"
        "  --shots DIR        where screenshots go (default ./sim-shots)\n"
        "  --seed N           seed of the models' random choices: the optical module's\n"
        "                     reading noise, a power cut's torn page (default 1)\n"
        "  --random-module    the optical module drawn from the production spread with\n"
        "                     the seed, in place of the nominal module\n"
        "  --fault NAME       start with a fault switched on (repeatable; list below)\n"
        "  --thermal PROFILE  the optical module's temperature:\n"
        "                       25                    constant degrees Celsius\n"
        "                       ramp:FROM:TO:RATE     from FROM to TO at RATE degrees a minute\n"
        "                       profile:M=C,M=C,...   (minutes, degrees) points\n"
        "                       chamber               0 degrees for 65 minutes, then up at\n"
        "                                             0.5 degrees a minute to 60\n"
        "  --trace-bus FILE   record both module buses as a VCD file; each power-on after\n"
        "                     a power cut records to its own file, -1, -2, ... added to\n"
        "                     the name before its extension\n"
        "  --map DEVICE=HOSTPATH\n"
        "                     serve /dev/ttyS0, /dev/event2, /dev/keyb0 or\n"
        "                     /dev/input/event3 (the barcode scanner) from a host\n"
        "                     path (repeatable): a real serial adapter, a pseudo-terminal,\n"
        "                     a touch screen's event device or a FIFO. A mapped device\n"
        "                     answers in real time, so with --speed above 1 the\n"
        "                     application's time-outs are shorter than the device expects.\n"
        "                     Mapping /dev/ttyS0 leaves the fixture model out.\n"
        "  --scale N          window scale, 1 or 2 (default 1)\n"
        "  --help             this text\n"
        "\n"
        "Faults:\n";
    for (const simstation::FaultName &fault : simstation::Faults()) {
        std::string name = fault.name;
        if (fault.takes != nullptr)
            name += "=N";
        // Pads the name to 28 columns: 10 characters get 18 spaces, and 28 or more get one. The
        // size test also keeps the unsigned subtraction from wrapping.
        text += "  " + name + std::string(name.size() < 28 ? 28 - name.size() : 1, ' ') +
                fault.what + "\n";
    }
    text += "\nThe README describes the key map, the scenario language and the files kept\n"
            "under the instrument root.\n";
    return text;
}

} // namespace simcli
