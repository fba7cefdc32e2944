// fctbench-sim's hold on the instrument process: switching it on (and on
// again after a power cut), the control requests, and the shutdown. The
// window and a script may use it from their own threads. Faults and the
// chamber's temperature belong to the world around the instrument: a
// power cut does not clear them, so they are set again in the instrument
// that starts after it.
#pragma once

#include "sim/cli/options.h"
#include "sim/instrument/control_line.h"
#include "sim/station/thermal_setting.h"
#include "sim/panel/front_panel.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simpanel
{

class InstrumentLink
{
  public:
    // `arguments` are fctbench-sim's own, passed on unchanged; `options`
    // what they say.
    InstrumentLink(FrontPanel &panel, const simcli::Options &options,
                   std::vector<std::string> arguments);
    ~InstrumentLink();
    InstrumentLink(const InstrumentLink &) = delete;
    InstrumentLink &operator=(const InstrumentLink &) = delete;

    // Starts the instrument process and waits until its models are in
    // place and the application starts; false with `error` filled when it
    // cannot start.
    bool PowerOn(std::string &error);
    // A control request ("fault NAME on", "thermal 30"); false with the
    // instrument's reason.
    bool Request(const std::string &line, std::string &error);
    // The power fails at once; the screen goes dark; the power comes back.
    bool PowerCut(std::string &error);
    // Shuts the application down through its exit flag and waits for the
    // process: its exit status (128 + signal when it was killed).
    int Shutdown();
    // False, with the status, once the process has ended by itself (true
    // while another thread is switching it). A process ended by a power
    // cut armed at a bus operation is switched on again.
    bool Running(int &status);
    // The instrument's process, -1 while it is off.
    pid_t Pid() const { return pid_.load(); }

  private:
    bool PowerOnLocked(std::string &error);
    // The screen goes dark and the instrument starts again, in the world
    // the requests left.
    bool PowerBackLocked(std::string &error);
    bool RequestLocked(const std::string &line, std::string &error);
    // Sets the faults and the temperature the requests left in the new
    // instrument.
    bool Restore(std::string &error);
    bool WaitForExit(double real_seconds, int &status);
    void Reap(double real_seconds, int &status);

    FrontPanel &panel_;
    std::vector<std::string> arguments_;
    double speed_;
    std::string program_;
    std::map<std::string, std::string> faults_; // name -> "on" or "off"
    std::optional<simstation::ThermalSetting> thermal_;
    std::chrono::steady_clock::time_point thermal_since_;
    std::atomic<pid_t> pid_{-1};
    std::unique_ptr<siminstrument::ControlLine> control_;
    unsigned power_on_ = 0;
    int ended_status_ = 1; // of a process that ended by itself
    std::mutex mutex_;
};

} // namespace simpanel
