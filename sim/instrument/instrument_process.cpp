#include "sim/instrument/instrument_process.h"

#include "app/program/program_entry.h"
#include "platform/sim/sim_platform.h"
#include "sim/cli/stop_signal.h"
#include "sim/screen/framebuffer.h"
#include "sim/hw/bus_lines_model.h"
#include "sim/input/input_devices.h"
#include "sim/instrument/bus_trace.h"
#include "sim/instrument/control_line.h"
#include "sim/station/fault_table.h"
#include "sim/instrument/mapped_device.h"
#include "sim/instrument/shared_clock_page.h"
#include "sim/station/thermal_setting.h"
#include "sim/instrument/program_run.h"
#include "sim/optical/module_params.h"
#include "sim/station/station.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace siminstrument
{
namespace
{

// Ctrl-C on the terminal reaches fctbench-sim, which shuts the instrument
// down over the control line; SIGTERM (also sent when fctbench-sim dies)
// shuts it down by itself.
void TakeSignals()
{
    signal(SIGINT, SIG_IGN);
    simcli::CatchStopSignals({SIGTERM});
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

std::shared_ptr<simplat::Device> DeviceOrMap(const simcli::Options &options, const char *device,
                                             int read_end, simplat::OwedWork &work)
{
    const std::string host_path = options.mapped(device);
    if (!host_path.empty()) {
        close(read_end);
        return std::make_shared<MappedDevice>(host_path);
    }
    return std::make_shared<siminput::PipeDevice>(read_end, work);
}

bool ApplyThermal(simstation::Station &station, const std::string &text, std::string &error)
{
    const std::optional<simstation::ThermalSetting> setting = simstation::ParseThermalSetting(text);
    if (!setting) {
        error = "not a thermal setting: " + text;
        return false;
    }
    simstation::ApplyThermalSetting(station.thermal(), *setting);
    return true;
}

// The instrument loses its power at once: no bus operation is half done,
// a page in its write cycle is left torn, and nothing else runs.
[[noreturn]] void CutPower(simstation::Station &station, uint32_t seed, BusTrace *trace)
{
    // The storage keeps only what was synced, as a card losing its power does.
    simplat::cut_storage_power(seed);
    station.bus_guard().Hold([&] {
        bus_lines_arm_power_cut(&station.module_bus(), 0, seed);
        at24c512_power_cut(&station.module_bus().eeprom);
        if (trace != nullptr)
            trace->Flush();
        _exit(0);
    });
    _exit(0);
}

// A power cut armed at a bus operation has struck: the bus models have
// frozen the EEPROM as the cut left it (a page in its write cycle torn),
// and what the driver does next reaches nothing. The process ends before
// anything else can matter.
void EndIfPowerFailed(simstation::Station &station, BusTrace *trace)
{
    station.bus_guard().Hold([&] {
        if (!bus_lines_power_failed(&station.module_bus()))
            return;
        simplat::cut_storage_power(0);
        if (trace != nullptr)
            trace->Flush();
        _exit(kPowerFailedStatus);
    });
}

// The simulated seam of the instrument process, on the clock page the
// panel shares, for as long as it lives: torn down however the
// instrument's building ends, so that nothing outlives it.
class Seam
{
  public:
    Seam(const simcli::Options &options, SharedClockPage &clock_page)
    {
        simplat::setup(options.root, options.speed);
        simplat::attach_clock_page(&clock_page.page());
    }
    ~Seam() { simplat::teardown(); }
    Seam(const Seam &) = delete;
    Seam &operator=(const Seam &) = delete;
};

class Instrument
{
  public:
    Instrument(const simcli::Options &options, const Handover &handover)
        : options_(options), handover_(handover), clock_page_(handover.clock),
          seam_(options, clock_page_), control_(handover.control)
    {
        screen_ = std::make_shared<simscreen::Framebuffer>(simscreen::FramebufferLayout{},
                                                           handover.screen);
        simplat::add_device("/dev/fb0", screen_);
        simplat::ClockPage &page = clock_page_.page();
        simplat::add_device("/dev/event2",
                            DeviceOrMap(options, "/dev/event2", handover.touch, page.touch));
        simstation::StationOptions station_options;
        station_options.keypad_device =
            DeviceOrMap(options, "/dev/keyb0", handover.keypad, page.keypad);
        const std::string serial = options.mapped("/dev/ttyS0");
        if (!serial.empty())
            station_options.serial_device = std::make_shared<MappedDevice>(serial);
        const std::string scanner = options.mapped(siminput::kScannerDevice);
        if (!scanner.empty())
            station_options.scanner_device = std::make_shared<MappedDevice>(scanner);
        station_ = std::make_unique<simstation::Station>(station_options);
        station_->pins().set(options.strapping);
        station_->optics().seed_noise(options.seed);
        if (options.random_module)
            station_->optics().set_params(simoptical::random_module(options.seed));
        std::string error;
        for (const std::string &fault : options.faults)
            if (!simstation::SwitchFault(*station_, fault, true, error))
                throw std::runtime_error(error);
        if (!options.thermal.empty() && !ApplyThermal(*station_, options.thermal, error))
            throw std::runtime_error(error);
        if (!options.trace_bus.empty())
            trace_ = std::make_unique<BusTrace>(
                *station_, TraceFileOfPowerOn(options.trace_bus, handover.power_on));
    }

    // The application runs in its own thread; this one serves the control
    // line until it says quit, goes away, or the application ends.
    int Run()
    {
        siminstrument::ProgramRun program([] {
            char name[] = "fctbench";
            char *argv[] = {name, nullptr};
            return FctbenchMain(1, argv);
        });
        control_.Send("ready");
        std::string line;
        while (!program.finished() && !quit_ && !simcli::StopRequested()) {
            if (cut_armed_)
                EndIfPowerFailed(*station_, trace_.get());
            // An armed cut is looked for every millisecond.
            if (!control_.Receive(line, cut_armed_ ? 1 : 100)) {
                quit_ = quit_ || control_.gone();
                continue;
            }
            std::string error;
            if (Handle(line, error))
                control_.Send("ok");
            else
                control_.Send("error " + error);
        }
        return program.stop();
    }

  private:
    bool Handle(const std::string &line, std::string &error)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "quit") {
            quit_ = true;
            return true;
        }
        if (verb == "power-cut")
            CutPower(*station_, options_.seed + handover_.power_on, trace_.get());
        if (verb == "power-cut-at") {
            uint64_t operations = 0;
            if (!(words >> operations) || operations == 0) {
                error = "expected a number of bus operations: " + line;
                return false;
            }
            station_->bus_guard().Hold([&] {
                bus_lines_arm_power_cut(&station_->module_bus(), operations,
                                        options_.seed + handover_.power_on);
            });
            cut_armed_ = true;
            return true;
        }
        if (verb == "fault") {
            std::string name;
            std::string state;
            words >> name >> state;
            return simstation::SwitchFault(*station_, name, state == "on", error);
        }
        if (verb == "scan") {
            std::string text;
            std::getline(words >> std::ws, text);
            if (station_->scanner() == nullptr) {
                error = "the barcode scanner is a host device (--map)";
                return false;
            }
            if (!station_->scanner()->Type(text)) {
                error = "the scanner cannot type: " + text;
                return false;
            }
            return true;
        }
        if (verb == "thermal") {
            std::string text;
            words >> text;
            return ApplyThermal(*station_, text, error);
        }
        if (verb == "touchable") {
            unsigned x = 0;
            unsigned y = 0;
            if (!(words >> x >> y)) {
                error = "expected a point: " + line;
                return false;
            }
            if (siminstrument::TouchLayerAt(x, y) <= 0)
                return true;
            error = "the window is shielded at " + std::to_string(x) + " " + std::to_string(y);
            return false;
        }
        error = "not a control request: " + line;
        return false;
    }

    const simcli::Options &options_;
    const Handover handover_;
    SharedClockPage clock_page_;
    Seam seam_;
    ControlLine control_;
    std::shared_ptr<simscreen::Framebuffer> screen_;
    std::unique_ptr<simstation::Station> station_;
    std::unique_ptr<BusTrace> trace_;
    bool quit_ = false;
    bool cut_armed_ = false;
};

} // namespace

std::string HandoverArgument(const Handover &handover)
{
    return std::to_string(handover.screen) + "," + std::to_string(handover.touch) + "," +
           std::to_string(handover.keypad) + "," + std::to_string(handover.clock) + "," +
           std::to_string(handover.control) + "," + std::to_string(handover.power_on);
}

bool ParseHandover(const std::string &text, Handover &handover)
{
    char comma[5] = {};
    std::istringstream fields(text);
    fields >> handover.screen >> comma[0] >> handover.touch >> comma[1] >> handover.keypad >>
        comma[2] >> handover.clock >> comma[3] >> handover.control >> comma[4] >> handover.power_on;
    return !fields.fail() && fields.eof() && std::string(comma, 5) == ",,,,," &&
           handover.screen >= 0 && handover.touch >= 0 && handover.keypad >= 0 &&
           handover.clock >= 0 && handover.control >= 0;
}

int RunInstrument(const simcli::Options &options, const Handover &handover)
{
    TakeSignals();
    // Console lines reach the terminal in order and survive a power cut.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::unique_ptr<Instrument> instrument;
    try {
        instrument = std::make_unique<Instrument>(options, handover);
    } catch (const std::exception &failure) {
        fprintf(stderr, "fctbench-sim: cannot build the instrument: %s\n", failure.what());
        return 1;
    }
    return instrument->Run();
}

} // namespace siminstrument
