// fctbench-sim: the simulated instrument. Sets up the instrument root, the
// scaled clock and the test station, runs the instrument's program in it
// headless until Ctrl-C or SIGTERM (or for a given time), then sets the
// program's exit flag so that it shuts down cleanly.
#include "app/shell/program_entry.h"
#include "platform/sim/sim_platform.h"
#include "sim/devices/framebuffer.h"
#include "sim/input/input_devices.h"
#include "sim/program_run.h"
#include "sim/station/station.h"
#include "sim/supplied_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{

struct Options {
    std::string root = "sim-root";
    double speed = 1.0;
    double seconds = 0.0; // 0: until interrupted
    simboard::StrappingPins::Levels strapping = simboard::StrappingPins::kDefault;
};

void Usage(const char *argv0)
{
    fprintf(stderr,
            "usage: %s [--root DIR] [--speed N] [--seconds S] [--strapping ABC]\n"
            "  --root DIR    instrument root (default: ./sim-root; kept between runs)\n"
            "  --speed N     clock speed: every wait is N times shorter (default 1)\n"
            "  --seconds S   stop after S real seconds (default: run until Ctrl-C)\n"
            "  --strapping ABC  levels of the board pins PB8, PB9, PB27 (default 001)\n",
            argv0);
}

bool ParseNumber(const char *text, double &value)
{
    char *end = nullptr;
    value = strtod(text, &end);
    return end != text && *end == '\0';
}

// Three digits 0 or 1.
bool ParseLevels(const char *text, simboard::StrappingPins::Levels &levels)
{
    if (strlen(text) != levels.size())
        return false;
    for (size_t i = 0; i < levels.size(); i++) {
        if (text[i] != '0' && text[i] != '1')
            return false;
        levels[i] = text[i] - '0';
    }
    return true;
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; i++) {
        const bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--root") == 0 && has_value) {
            options.root = argv[++i];
        } else if (strcmp(argv[i], "--speed") == 0 && has_value) {
            if (!ParseNumber(argv[++i], options.speed) || options.speed <= 0)
                return false;
        } else if (strcmp(argv[i], "--seconds") == 0 && has_value) {
            if (!ParseNumber(argv[++i], options.seconds) || options.seconds < 0)
                return false;
        } else if (strcmp(argv[i], "--strapping") == 0 && has_value) {
            if (!ParseLevels(argv[++i], options.strapping))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Waits for SIGINT or SIGTERM, for the time limit, or for the program to
// end by itself; the signals are blocked in every thread so that only this
// wait receives them.
void WaitForStop(const sigset_t &stop_signals, double seconds, const simrun::ProgramRun &program)
{
    constexpr long kSliceNs = 100000000;
    long long left_ns = static_cast<long long>(seconds * 1e9);
    while (!program.finished() && (seconds <= 0 || left_ns > 0)) {
        struct timespec slice = {0, kSliceNs};
        if (seconds > 0 && left_ns < kSliceNs)
            slice.tv_nsec = static_cast<long>(left_ns);
        if (sigtimedwait(&stop_signals, nullptr, &slice) >= 0)
            return;
        left_ns -= kSliceNs;
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(argv[0]);
        return 2;
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    simplat::setup(options.root, options.speed);
    printf("fctbench-sim: instrument root %s, clock speed %g\n", simplat::root().c_str(),
           options.speed);
    std::string error;
    if (!simdev::InstallSuppliedFiles(error)) {
        fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
        return 1;
    }
    simdev::InstallFramebuffer();
    // Headless: the panel is there, nothing touches it.
    simplat::add_device("/dev/event2", std::make_shared<siminput::TouchPanel>());
    std::unique_ptr<simstation::Station> station;
    try {
        station = std::make_unique<simstation::Station>();
        station->pins().set(options.strapping);
    } catch (const std::exception &failure) {
        fprintf(stderr, "fctbench-sim: cannot build the test station: %s\n", failure.what());
        return 1;
    }

    printf("fctbench-sim: running the instrument's program headless (screen /dev/fb0, the test "
           "station: fixture on /dev/ttyS0, optical module with mod_lightio, FPGA download); %s\n",
           options.seconds > 0 ? "running for the given time" : "press Ctrl-C to stop");
    fflush(stdout);

    simrun::ProgramRun program([argc, argv] { return FctbenchMain(argc, argv); });
    WaitForStop(stop_signals, options.seconds, program);
    const int status = program.stop();

    station.reset();
    simplat::teardown();
    if (status != 0) {
        fprintf(stderr, "fctbench-sim: the program ended with status %d\n", status);
        return status;
    }
    printf("fctbench-sim: stopped cleanly\n");
    return 0;
}
