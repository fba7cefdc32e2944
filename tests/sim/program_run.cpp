/*
 * Starts the simulator binary as a child whose output goes to files in a temporary directory, then
 * polls for its end and reads the files back. With files in place of pipes, a program that prints
 * a lot cannot block while the parent only waits. RunSimulatorProgram does start and wait in one
 * call and RunHeadlessScript adds the usual arguments to it; a test that must act while the
 * program runs holds a SimulatorProcess and calls Wait itself.
 */
#include "tests/sim/program_run.h"

#include "platform/sim/patient_deadline.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace simtest
{
namespace
{

// Past this a program is stopped however busy the host (a test's own
// deadline is ten minutes).
constexpr double kLongestRunSeconds = 540.0;

// A file that cannot be opened reads as an empty string, just like a program that printed nothing.
std::string ReadFile(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TempDir::TempDir()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fctbench-sim-XXXXXX";
    // mkdtemp replaces the X's in the string's own buffer; path_ is set only when the directory
    // exists.
    if (mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error_code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Contents() const
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(path_)) {
        std::string name = fs::relative(entry.path(), path_).string();
        // Asked before is_regular_file, which follows links: in the other order a link to a file
        // would be listed by its target's bytes.
        if (entry.is_symlink()) {
            name += " -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            // std::hash need only agree within one execution, so compare listings taken by the
            // same test process and do not store them.
            name += " " + std::to_string(bytes.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>()(bytes));
        }
        names.push_back(std::move(name));
    }
    // Directory iteration has no fixed order; sorted listings can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

SimulatorProcess::SimulatorProcess(const std::vector<std::string> &arguments,
                                   const std::string &directory,
                                   const std::vector<std::string> &environment)
{
    std::vector<std::string> words = {FCTBENCH_SIM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, so words must not change from here until exec.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    const std::string out = output_.path() + "/out";
    const std::string err = output_.path() + "/err";
    pid_ = fork();
    if (pid_ == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 tells a failed set-up from 127, a failed exec. _exit leaves the test's exit
        // handlers and buffered output, copied by fork, alone.
        if (out_fd < 0 || err_fd < 0 || chdir(directory.c_str()) != 0)
            _exit(126);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // putenv keeps the pointer it is given; variables stays alive until exec has copied the
        // environment.
        for (std::string &variable : variables)
            putenv(variable.data());
        execv(argv[0], argv.data());
        _exit(127);
    }
}

SimulatorProcess::~SimulatorProcess()
{
    // Kills and reaps a child nobody waited for; after an earlier Wait, pid_ is -1 and there is
    // nothing to do.
    if (pid_ > 0)
        Wait(0.0);
}

ProgramResult SimulatorProcess::Wait(double seconds)
{
    ProgramResult result;
    // A guard against a program that hangs, pushed back by the time the
    // program's threads waited for a processor: its script's own waits
    // decide the outcome. No time at all stays none.
    simplat::PatientDeadline deadline(seconds, seconds > 0 ? kLongestRunSeconds : 0.0, pid_);
    int status = 0;
    // waitpid comes before the deadline check, so a program that has already ended keeps its own
    // status even when no time is left.
    while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
        if (deadline.Passed()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is reaped and its pid may be used again by the system, so neither a second Wait
    // nor the destructor may signal it.
    pid_ = -1;
    // A program stopped at the deadline gets SIGKILL, 9, and so reports 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(output_.path() + "/out");
    result.err = ReadFile(output_.path() + "/err");
    return result;
}

ProgramResult RunSimulatorProgram(const std::vector<std::string> &arguments,
                                  const std::string &directory, double seconds)
{
    return SimulatorProcess(arguments, directory).Wait(seconds);
}

std::vector<std::string> HeadlessScriptArguments(const std::string &script,
                                                 const std::string &speed,
                                                 const std::vector<std::string> &options)
{
    // root and shots are relative and so lie in the directory the child changes to.
    std::vector<std::string> arguments = {"--headless", "--speed", speed,      "--root", "root",
                                          "--shots",    "shots",   "--script", script};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

ProgramResult RunHeadlessScript(const std::string &script, const std::string &speed,
                                const std::string &directory,
                                const std::vector<std::string> &options, double seconds)
{
    return RunSimulatorProgram(HeadlessScriptArguments(script, speed, options), directory, seconds);
}

} // namespace simtest
