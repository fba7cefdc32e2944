/*
 * Adds up how long a process's threads have waited for a processor and moves a deadline back by
 * the growth of that sum. The constructor takes the first reading; Passed() takes further ones and
 * changes the deadline as it goes, never beyond a fixed cap.
 */
#include "platform/sim/patient_deadline.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace simplat
{
namespace
{

std::chrono::steady_clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

uint64_t threads_waited_for_cpu_us(pid_t pid)
{
    if (pid < 0)
        return 0;
    const std::string process = pid == 0 ? "self" : std::to_string(pid);
    std::error_code error;
    uint64_t waited_ns = 0;
    // If the process is gone, the error leaves the loop empty and the sum 0.
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + process + "/task", error)) {
        // Time on a processor, time waiting for one, time slices.
        std::ifstream stats(task.path() / "schedstat");
        uint64_t running_ns = 0, waiting_ns = 0;
        if (stats >> running_ns >> waiting_ns)
            waited_ns += waiting_ns;
    }
    return waited_ns / 1000;
}

PatientDeadline::PatientDeadline(double seconds, double longest_seconds, pid_t pid)
    : limit_(Clock::now() + Seconds(seconds)),
      longest_(Clock::now() + Seconds(std::max(seconds, longest_seconds))), pid_(pid),
      waited_us_(threads_waited_for_cpu_us(pid))
{
}

bool PatientDeadline::Passed()
{
    const Clock::time_point now = Clock::now();
    if (now < limit_)
        return false;
    if (now >= longest_)
        return true;
    // Threads that ended took their waiting with them: only growth counts.
    const uint64_t waited_us = threads_waited_for_cpu_us(pid_);
    // With a 10 s limit and 2 s of new waiting at 10 s, the limit becomes 12 s. The new reading is
    // then the baseline, so no waiting counts twice.
    const uint64_t grown_us = waited_us > waited_us_ ? waited_us - waited_us_ : 0;
    waited_us_ = waited_us;
    limit_ = std::min(limit_ + std::chrono::microseconds(grown_us), longest_);
    return now >= limit_;
}

} // namespace simplat
