// The program of the instrument run in a thread of the simulator, and
// stopped the only way the program knows: by its exit flag, after which it
// shuts down by itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace siminstrument
{

class ProgramRun
{
  public:
    // Starts `program` at once.
    explicit ProgramRun(std::function<int()> program);
    // Stops the program if it still runs.
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Whether the program has returned (it may end by itself, for example
    // when start-up cannot build what it needs).
    bool finished() const;
    // Waits up to `seconds` of real time for the program to return.
    bool wait_finished(double seconds) const;
    // Sets the exit flag until the program has returned (start-up clears
    // the flag, so a single setting could come too early), then returns
    // the program's status.
    int stop();

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool finished_ = false;
    int status_ = 0;
    std::thread thread_;
};

// The layer of what a touch at x, y would reach in the running program
// (0: the window's own components; above it a shield the window puts up
// while it works), -1 when nothing would take it.
int TouchLayerAt(unsigned x, unsigned y);

} // namespace siminstrument
