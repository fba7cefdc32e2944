// Runs fctbench-sim as a user would, in a working directory of the test's
// own, and collects what it printed and its exit status.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace simtest
{

struct ProgramResult {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// A fresh empty directory, removed with everything in it when it goes.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Every file and directory below, relative, sorted; a file with its
    // size and a hash of its bytes, a link with its target.
    std::vector<std::string> Contents() const;

  private:
    std::string path_;
};

// The simulator program running beside the test.
class SimulatorProcess
{
  public:
    // Starts the simulator binary with `arguments` in `directory`, with
    // `environment` ("NAME=value") added to the test's own.
    SimulatorProcess(const std::vector<std::string> &arguments, const std::string &directory,
                     const std::vector<std::string> &environment = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Waits up to `seconds` of real time for the program to end (then
    // kills it) and returns what it printed.
    ProgramResult Wait(double seconds);

  private:
    TempDir output_;
    pid_t pid_ = -1;
};

ProgramResult RunSimulatorProgram(const std::vector<std::string> &arguments,
                                  const std::string &directory, double seconds = 120.0);

} // namespace simtest
