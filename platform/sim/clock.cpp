// The scaled clock. Simulated time runs `speed` times as fast as real time,
// so every wait of the application and of the driver is `speed` times
// shorter in real time while the code sees the durations it asked for.
// Or a clock that only counts: simulated time stands still except for the
// waits asked of it, each of which passes at once.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace
{

struct ClockState {
    std::mutex mutex;
    double speed = 1.0;
    uint64_t real_base_us = 0; // real monotonic time at the last rebase
    uint64_t sim_base_us = 0;  // simulated monotonic time at the last rebase
    int64_t wall_minus_mono_us = 0;
    bool started = false;
    // On the counting clock simulated time is `counted_us`, moved on by the
    // waits; the bus models wait once per line change, so this path takes
    // no lock.
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> counted_us{0};
};

ClockState &state()
{
    static ClockState s;
    return s;
}

uint64_t read_clock_us(clockid_t id)
{
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Caller holds the mutex.
void start_locked(ClockState &s, double speed)
{
    s.real_base_us = read_clock_us(CLOCK_MONOTONIC);
    s.sim_base_us = s.real_base_us;
    s.wall_minus_mono_us =
        static_cast<int64_t>(read_clock_us(CLOCK_REALTIME)) - static_cast<int64_t>(s.real_base_us);
    s.speed = speed;
    s.started = true;
    s.counting = false;
}

uint64_t sim_now_locked(ClockState &s)
{
    if (!s.started)
        start_locked(s, 1.0);
    if (s.counting)
        return s.counted_us.load();
    const uint64_t real_elapsed = read_clock_us(CLOCK_MONOTONIC) - s.real_base_us;
    return s.sim_base_us + static_cast<uint64_t>(static_cast<double>(real_elapsed) * s.speed);
}

void check_speed(double speed)
{
    if (!(speed > 0.0))
        throw std::invalid_argument("clock speed must be positive");
}

struct timeval to_timeval(uint64_t us)
{
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(us / 1000000u);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000u);
    return tv;
}

uint64_t from_timeval(const struct timeval &tv)
{
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

// On a counting clock, lets `us` of simulated time pass; false on the
// scaled clock, where the caller waits in real time.
bool count_wait(uint64_t us)
{
    ClockState &s = state();
    if (!s.counting)
        return false;
    s.counted_us += us;
    return true;
}

} // namespace

namespace simplat
{

double clock_speed()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.speed;
}

void set_clock_speed(double speed)
{
    check_speed(speed);
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const uint64_t now = sim_now_locked(s);
    s.real_base_us = read_clock_us(CLOCK_MONOTONIC);
    s.sim_base_us = now;
    s.speed = speed;
    s.counting = false;
}

void set_counting_clock()
{
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.counted_us = sim_now_locked(s);
    s.counting = true;
}

bool clock_is_counting()
{
    return state().counting;
}

namespace detail
{

void clock_start(double speed)
{
    check_speed(speed);
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    start_locked(s, speed);
}

} // namespace detail
} // namespace simplat

extern "C" {

uint64_t plat_monotonic_us(void)
{
    ClockState &s = state();
    if (s.counting)
        return s.counted_us;
    std::lock_guard<std::mutex> lock(s.mutex);
    return sim_now_locked(s);
}

int plat_gettimeofday(struct timeval *tv)
{
    if (tv == nullptr) {
        errno = EFAULT;
        return -1;
    }
    ClockState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    *tv = to_timeval(sim_now_locked(s) + static_cast<uint64_t>(s.wall_minus_mono_us));
    return 0;
}

void plat_sleep_us(uint64_t usec)
{
    if (count_wait(usec))
        return;
    const double speed = simplat::clock_speed();
    const auto real_ns = static_cast<uint64_t>(static_cast<double>(usec) * 1000.0 / speed);
    struct timespec left = {static_cast<time_t>(real_ns / 1000000000u),
                            static_cast<long>(real_ns % 1000000000u)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int plat_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                struct timeval *timeout)
{
    if (timeout == nullptr)
        return select(nfds, readfds, writefds, exceptfds, nullptr);
    if (simplat::clock_is_counting()) {
        // What is ready now is ready at once; otherwise the whole time-out
        // passes.
        struct timeval now = {0, 0};
        const int result = select(nfds, readfds, writefds, exceptfds, &now);
        if (result == 0) {
            count_wait(from_timeval(*timeout));
            *timeout = now;
        }
        return result;
    }
    const double speed = simplat::clock_speed();
    const uint64_t asked_us = from_timeval(*timeout);
    struct timeval real_timeout =
        to_timeval(static_cast<uint64_t>(static_cast<double>(asked_us) / speed));
    const int result = select(nfds, readfds, writefds, exceptfds, &real_timeout);
    // Linux reports the time left; give it back in simulated time.
    uint64_t left_us =
        static_cast<uint64_t>(static_cast<double>(from_timeval(real_timeout)) * speed);
    *timeout = to_timeval(left_us < asked_us ? left_us : asked_us);
    return result;
}
}
