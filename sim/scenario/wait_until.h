// The tests' one wait: for the event that shows the outcome, with a
// deadline in real time, so that a busy machine only makes a test slower
// and a fault makes it fail rather than hang.
#pragma once

#include "platform/sim/patient_deadline.h"

#include <chrono>
#include <functional>
#include <thread>

namespace scenario
{

// Polls `condition` every `poll` until it holds (true) or `real_seconds` of
// real time pass (false), pushed back by the time this process's threads,
// the instrument's among them, waited for a processor meanwhile.
inline bool WaitUntil(const std::function<bool()> &condition, double real_seconds = 10.0,
                      std::chrono::microseconds poll = std::chrono::milliseconds(1))
{
    simplat::PatientDeadline deadline(real_seconds);
    while (!condition()) {
        if (deadline.Passed())
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace scenario
