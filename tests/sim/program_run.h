// Runs fctbench-sim as a user would, in a working directory of the test's
// own, and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace simtest
{

struct ProgramResult {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs the simulator binary with `arguments` in `directory`, waiting up to
// `seconds` of real time (then killing it).
ProgramResult RunSimulatorProgram(const std::vector<std::string> &arguments,
                                  const std::string &directory, double seconds = 120.0);

// A fresh empty directory, removed with everything in it when it goes.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Every file and directory below, relative, sorted.
    std::vector<std::string> Contents() const;

  private:
    std::string path_;
};

} // namespace simtest
