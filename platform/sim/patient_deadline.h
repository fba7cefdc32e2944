// Real-time deadlines for waits on the simulated instrument that a busy
// host pushes back: the instrument's own computing (its start-up, a fit, a
// sanitizer's bookkeeping) takes real time, so a deadline of plain real
// time fails a slow instrument that is not wrong.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace simplat
{

// The real time the threads of process `pid` (0: this process; none when
// negative) have spent
// ready to run but waiting for a processor, summed over the threads alive
// now, in microseconds (0 when the host does not tell).
uint64_t threads_waited_for_cpu_us(pid_t pid = 0);

// Passes once `seconds` of real time have gone and as much again as the
// threads of `pid` (0: this process) waited for a processor meanwhile,
// and in any case `longest_seconds` after it was set.
class PatientDeadline
{
  public:
    explicit PatientDeadline(double seconds, double longest_seconds = 300.0, pid_t pid = 0);
    // Reads the threads' waiting only once the plain real time is over.
    bool Passed();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point limit_;
    Clock::time_point longest_;
    pid_t pid_;
    uint64_t waited_us_;
};

} // namespace simplat
