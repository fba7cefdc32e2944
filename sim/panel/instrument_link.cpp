/*
 * Runs the instrument as a child process and talks to it over a socket pair. PowerOnLocked starts
 * this same program again in its instrument mode, passes the descriptors' numbers as an argument
 * and waits for "ready". Request sends one line and remembers accepted faults and thermal
 * settings, which Restore replays after a power cut. The ...Locked methods, Restore, Reap and
 * WaitForExit expect mutex_ to be held by their caller. Once a process has been collected, pid_
 * returns to -1 and control_ is dropped.
 */
#include "sim/panel/instrument_link.h"

#include "sim/instrument/instrument_process.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace simpanel
{
namespace
{

// Real time the instrument has to build its models, or to shut down; a
// sanitizer build on a loaded machine is far slower than a plain one.
constexpr double kStartSeconds = 60.0;
// Also the limit for the answer to a control request.
constexpr double kStopSeconds = 60.0;

// readlink does not terminate the path, so its length sets the string's size. An empty result
// makes execv fail later, and the child then leaves with 127.
std::string OwnProgram()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    return std::string(path, static_cast<size_t>(length));
}

// A process killed by signal 9 gives 137, as in a shell.
int StatusOf(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

} // namespace

InstrumentLink::InstrumentLink(FrontPanel &panel, const simcli::Options &options,
                               std::vector<std::string> arguments)
    : panel_(panel), arguments_(std::move(arguments)), speed_(options.speed), program_(OwnProgram())
{
    // The chamber runs from the first power-on.
    if (!options.thermal.empty()) {
        // The first instrument gets this setting from its own arguments; the copy kept here serves
        // Restore().
        thermal_ = simstation::ParseThermalSetting(options.thermal);
        thermal_since_ = std::chrono::steady_clock::now();
    }
}

InstrumentLink::~InstrumentLink()
{
    if (pid_ > 0)
        Shutdown();
}

bool InstrumentLink::PowerOn(std::string &error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return PowerOnLocked(error);
}

bool InstrumentLink::PowerOnLocked(std::string &error)
{
    int ends[2];
    // Close-on-exec keeps the parent's end out of the instrument. The child clears the flag just
    // for the descriptors it hands on.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("no control line: ") + strerror(errno);
        return false;
    }
    siminstrument::Handover handover = panel_.Handover();
    handover.control = ends[1];
    handover.power_on = power_on_;

    // The argument strings are built before the fork, because allocating memory in the child of a
    // threaded process could deadlock. argv points into them, so `arguments` must not change from
    // here on.
    std::vector<std::string> arguments = {program_, siminstrument::kInstrumentMode,
                                          siminstrument::HandoverArgument(handover)};
    arguments.insert(arguments.end(), arguments_.begin(), arguments_.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int handed[] = {handover.screen, handover.touch, handover.keypad, handover.clock,
                          handover.control};

    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until the new program runs.
        for (int fd : handed)
            fcntl(fd, F_SETFD, 0);
        execv(argv[0], argv.data());
        // _exit leaves out the exit handlers and the buffered output copied from the parent.
        _exit(127);
    }
    // With the parent's copy closed, the instrument holds the only other end, so the line closes
    // when it ends.
    close(ends[1]);
    if (pid_ < 0) {
        close(ends[0]);
        error = std::string("cannot start the instrument: ") + strerror(errno);
        return false;
    }
    control_ = std::make_unique<siminstrument::ControlLine>(ends[0]);
    std::string line;
    // Silence, a closed line and any other word all count as a failed start. Reap then gives the
    // process time to end by itself, so that the message can carry its own status, before it is
    // killed.
    if (!control_->Receive(line, static_cast<int>(kStartSeconds * 1000)) || line != "ready") {
        int status = 0;
        Reap(kStopSeconds, status);
        error = "the instrument did not start (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

bool InstrumentLink::Request(const std::string &line, std::string &error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is remembered until the instrument has accepted it, so a refused request is not
    // replayed after a power cut.
    if (!RequestLocked(line, error))
        return false;
    // "fault NAME on" fills all three words; in "thermal 30" the setting lands in `name` and
    // `state` stays empty.
    std::istringstream words(line);
    std::string verb;
    std::string name;
    std::string state;
    words >> verb >> name >> state;
    if (verb == "fault")
        faults_[name] = state;
    if (verb == "thermal") {
        thermal_ = simstation::ParseThermalSetting(name);
        thermal_since_ = std::chrono::steady_clock::now();
    }
    return true;
}

bool InstrumentLink::RequestLocked(const std::string &line, std::string &error)
{
    std::string answer;
    if (!control_ || !control_->Send(line) ||
        !control_->Receive(answer, static_cast<int>(kStopSeconds * 1000))) {
        error = "the instrument does not answer";
        return false;
    }
    if (answer == "ok")
        return true;
    // "error no such fault" becomes "no such fault"; an answer in another form is passed on whole.
    error = answer.rfind("error ", 0) == 0 ? answer.substr(6) : answer;
    return false;
}

bool InstrumentLink::Restore(std::string &error)
{
    // The map holds the last state for each name, so a fault switched on and then off is sent
    // once, as "off".
    for (const auto &fault : faults_)
        if (!RequestLocked("fault " + fault.first + " " + fault.second, error))
            return false;
    if (!thermal_)
        return true;
    // The chamber went on while the instrument was off, so real time since the setting is turned
    // into simulated minutes: 30 seconds at speed 10 are 30 * 10 / 60 = 5 minutes.
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - thermal_since_).count() *
        speed_ / 60.0;
    return RequestLocked("thermal " + simstation::ThermalSettingText(
                                          simstation::ThermalSettingAfter(*thermal_, minutes)),
                         error);
}

bool InstrumentLink::PowerCut(std::string &error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!control_) {
        error = "the instrument is not running";
        return false;
    }
    // The result is not needed: Reap collects the process whether it obeys, has already ended or
    // has to be killed.
    control_->Send("power-cut");
    int status = 0;
    Reap(kStopSeconds, status);
    return PowerBackLocked(error);
}

bool InstrumentLink::PowerBackLocked(std::string &error)
{
    panel_.PowerOff();
    // Handed to the next process: 0 for the first start, 1 after the first power cut.
    power_on_++;
    return PowerOnLocked(error) && Restore(error);
}

int InstrumentLink::Shutdown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Already collected by Running(), or never started; ended_status_ begins at 1, so the latter
    // reports a failure too.
    if (pid_ <= 0)
        return ended_status_;
    if (control_)
        control_->Send("quit");
    int status = 0;
    if (!WaitForExit(kStopSeconds, status)) {
        fprintf(stderr, "fctbench-sim: the instrument does not shut down; switched off\n");
        // With no time allowed, the process gets one more look and is then killed.
        Reap(0, status);
        return 1;
    }
    pid_ = -1;
    control_.reset();
    return status;
}

bool InstrumentLink::Running(int &status)
{
    // Another thread may hold the mutex for a whole restart, so a caller that polls gets "running"
    // instead of waiting for it.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return true;
    if (pid_ <= 0) {
        status = ended_status_;
        return false;
    }
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) != pid_)
        return true;
    // Kept so that later calls, and Shutdown(), report the same status.
    status = ended_status_ = StatusOf(wait_status);
    pid_ = -1;
    control_.reset();
    // The restart happens inside this call, which then returns only when the new instrument is
    // ready or has failed.
    if (status != siminstrument::kPowerFailedStatus)
        return false;
    // A cut armed at a bus operation struck: the power comes back.
    std::string error;
    if (PowerBackLocked(error))
        return true;
    fprintf(stderr, "fctbench-sim: after the power cut: %s\n", error.c_str());
    status = ended_status_ = 1;
    return false;
}

// Waits for the process to end, switches it off when it will not, and
// forgets it.
void InstrumentLink::Reap(double real_seconds, int &status)
{
    if (!WaitForExit(real_seconds, status)) {
        // SIGKILL cannot be caught; the second wait collects the process so that no zombie stays
        // behind.
        kill(pid_, SIGKILL);
        WaitForExit(kStopSeconds, status);
    }
    pid_ = -1;
    control_.reset();
}

bool InstrumentLink::WaitForExit(double real_seconds, int &status)
{
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    for (;;) {
        int wait_status = 0;
        const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
        if (done == pid_) {
            status = StatusOf(wait_status);
            return true;
        }
        // An error such as ECHILD means there is no child left to wait for; `status` keeps the
        // caller's value.
        if (done < 0 && errno != EINTR)
            return true;
        // Checked after waitpid, so even a limit of zero looks at the process once.
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace simpanel
