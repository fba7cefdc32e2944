// The tests' one wait: for the event that shows the outcome, with a
// deadline in real time, so that a busy machine only makes a test slower
// and a fault makes it fail rather than hang.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace scenario
{

// Polls `condition` every `poll` until it holds (true) or `real_seconds` of
// real time pass (false).
inline bool WaitUntil(const std::function<bool()> &condition, double real_seconds = 10.0,
                      std::chrono::microseconds poll = std::chrono::milliseconds(1))
{
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace scenario
