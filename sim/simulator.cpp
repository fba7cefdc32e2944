#include "sim/simulator.h"

#include "platform/sim/sim_platform.h"
#include "sim/cli/start_checks.h"
#include "sim/cli/stop_signal.h"
#include "sim/panel/front_panel.h"
#include "sim/panel/instrument_link.h"
#include "sim/panel/panel_window.h"
#include "sim/script/script_runner.h"
#include "sim/instrument/supplied_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

namespace simulator
{
namespace
{

// The root must be a directory the simulator can write into; it is the
// only place besides the shots and the trace where it writes.
bool PrepareRoot(const std::string &root, std::string &error)
{
    std::error_code failure;
    std::filesystem::create_directories(root, failure);
    if (failure || !std::filesystem::is_directory(root)) {
        error = "cannot create the instrument root " + root + ": " +
                (failure ? failure.message() : std::string("not a directory"));
        return false;
    }
    const std::string probe = root + "/.fctbench-sim-write-check";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
        error = "cannot write into the instrument root " + root + ": " + strerror(errno);
        return false;
    }
    if (fd >= 0)
        close(fd);
    unlink(probe.c_str());
    return true;
}

class Run
{
  public:
    Run(const simcli::Options &options, const std::vector<std::string> &arguments)
        : options_(options), link_(panel_, options, arguments),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options.seconds)))
    {
    }

    int Go(const std::optional<simscript::Script> &script)
    {
        std::string error;
        if (!options_.headless && !simpanel::DisplayAvailable(error)) {
            fprintf(stderr, "fctbench-sim: %s: running headless\n", error.c_str());
            options_.headless = true;
        }
        if (!link_.PowerOn(error)) {
            fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
            return 1;
        }
        Announce();
        std::optional<simscript::Outcome> outcome;
        if (options_.headless) {
            if (script)
                outcome = RunScript(*script);
            else
                WaitUntilInterrupted();
        } else if (!Windowed(script, outcome)) {
            link_.Shutdown();
            return 1;
        }
        return Finish(outcome);
    }

  private:
    void Announce()
    {
        printf("fctbench-sim: instrument root %s, clock speed %g\n", simplat::root().c_str(),
               options_.speed);
        for (const simcli::DeviceMapping &mapping : options_.maps)
            printf("fctbench-sim: %s is %s (answers in real time)\n", mapping.device.c_str(),
                   mapping.host_path.c_str());
        if (!options_.script.empty())
            printf("fctbench-sim: screenshots go to %s\n", options_.shots.c_str());
        printf("fctbench-sim: %s\n",
               options_.headless ? "running headless; Ctrl-C stops" : "close the window to stop");
        fflush(stdout);
    }

    // Why the run must stop now, if it must.
    bool Interrupted(std::string &why)
    {
        int status = 0;
        if (simcli::StopRequested())
            why = "stopped by a signal";
        else if (options_.seconds > 0 && std::chrono::steady_clock::now() > deadline_)
            why = "the time limit of " + std::to_string(options_.seconds) + " s was reached";
        else if (window_closed_)
            why = "the window was closed";
        else if (!link_.Running(status))
            why = "the instrument stopped (status " + std::to_string(status) + ")";
        else
            return false;
        return true;
    }

    simscript::Outcome RunScript(const simscript::Script &script)
    {
        simscript::RunContext context{panel_, link_, options_.speed, options_.shots,
                                      [this](std::string &why) { return Interrupted(why); }};
        return simscript::RunScript(script, context);
    }

    void WaitUntilInterrupted()
    {
        std::string why;
        while (!Interrupted(why))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // The window in this thread, a script beside it. A script's quit
    // closes the window; a script that simply ends leaves it open.
    bool Windowed(const std::optional<simscript::Script> &script,
                  std::optional<simscript::Outcome> &outcome)
    {
        std::atomic<bool> script_quit{false};
        std::thread player;
        if (script)
            player = std::thread([&] {
                outcome = RunScript(*script);
                script_quit = *outcome != simscript::Outcome::Held;
            });
        std::string error;
        const bool shown = simpanel::RunPanelWindow(
            panel_, options_.scale, options_.mapped("/dev/event2").empty(),
            [&] {
                std::string why;
                return !script_quit && !Interrupted(why);
            },
            error);
        window_closed_ = true;
        if (player.joinable())
            player.join();
        if (!shown)
            fprintf(stderr, "fctbench-sim: %s (--headless runs without one)\n", error.c_str());
        return shown;
    }

    int Finish(const std::optional<simscript::Outcome> &outcome)
    {
        const int status = link_.Shutdown();
        if (status != 0) {
            fprintf(stderr, "fctbench-sim: the instrument ended with status %d\n", status);
            return 1;
        }
        if (outcome == simscript::Outcome::Failed)
            return 1;
        printf("fctbench-sim: stopped cleanly\n");
        return 0;
    }

    simcli::Options options_;
    simpanel::FrontPanel panel_;
    simpanel::InstrumentLink link_;
    const std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> window_closed_{false};
};

} // namespace

int RunSimulator(const simcli::Options &options, const std::vector<std::string> &arguments)
{
    std::optional<simscript::Script> script;
    std::string error;
    if (!options.script.empty()) {
        script = simscript::LoadScript(options.script, error);
        if (!script) {
            fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
            return 2;
        }
    }
    if (const int status = simcli::CheckOutputs(options, error)) {
        fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
        return status;
    }
    if (!PrepareRoot(options.root, error)) {
        fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
        return 1;
    }
    simcli::CatchStopSignals({SIGINT, SIGTERM});
    // The console shows each line as it is printed, in order with the
    // instrument's.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        simplat::setup(options.root, options.speed);
    } catch (const std::exception &failure) {
        fprintf(stderr, "fctbench-sim: %s\n", failure.what());
        return 1;
    }
    int status = simcli::CheckInstrumentFiles(error);
    if (status == 0 && !siminstrument::InstallSuppliedFiles(error))
        status = 1;
    if (status != 0) {
        fprintf(stderr, "fctbench-sim: %s\n", error.c_str());
        simplat::teardown();
        return status;
    }
    status = Run(options, arguments).Go(script);
    simplat::teardown();
    return status;
}

} // namespace simulator
