/*
 * Simulates a clock that stores no time of its own, only its offset from the simulated time of
 * day, so it advances with the simulation without being ticked. Setting it computes a new offset,
 * and both now and the RTC_RD_TIME request add the offset back and convert the sum to calendar
 * fields. The fault is looked up when the device is opened and at each time request.
 */
#include "sim/board/rtc.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/board/model_device.h"

#include <linux/rtc.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace simboard
{

namespace
{

int64_t SimulatedWallUs()
{
    struct timeval now;
    plat_gettimeofday(&now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

} // namespace

struct Rtc::State {
    mutable std::mutex mutex;
    int64_t offset_us = 0; // the clock's time minus the simulated time of day
    Fault fault = Fault::None;

    struct tm now() const
    {
        int64_t us;
        {
            std::lock_guard<std::mutex> lock(mutex);
            us = SimulatedWallUs() + offset_us;
        }
        // Rounds down for times before 1970 too: -1 us gives (-1 - 999999) / 1000000 = -1, the
        // last second of 1969, where plain division would give 0.
        const time_t seconds =
            static_cast<time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
        struct tm utc = {};
        gmtime_r(&seconds, &utc);
        return utc;
    }

    Fault current_fault() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return fault;
    }
};

class Rtc::File : public simplat::OpenFile
{
  public:
    File(int fd, std::shared_ptr<State> state) : OpenFile(fd), state_(std::move(state)) {}

    ssize_t read(void *, size_t) override { return Refuse(EINVAL); }
    ssize_t write(const void *, size_t) override { return Refuse(EINVAL); }
    off_t lseek(off_t, int) override { return Refuse(ESPIPE); }

    int ioctl(unsigned long request, void *arg) override
    {
        // The request is checked before its argument, so an unknown one gives ENOTTY even with a
        // null pointer.
        if (request != RTC_RD_TIME)
            return Refuse(ENOTTY);
        if (arg == nullptr)
            return Refuse(EFAULT);
        // current_fault releases the mutex before now takes it again; holding it across both would
        // deadlock, as std::mutex is not recursive. On this error the caller's structure is left
        // untouched.
        if (state_->current_fault() == Fault::Stopped)
            return Refuse(EINVAL);
        const struct tm utc = state_->now();
        struct rtc_time time = {};
        time.tm_sec = utc.tm_sec;
        time.tm_min = utc.tm_min;
        time.tm_hour = utc.tm_hour;
        time.tm_mday = utc.tm_mday;
        time.tm_mon = utc.tm_mon;
        time.tm_year = utc.tm_year;
        time.tm_wday = utc.tm_wday;
        time.tm_yday = utc.tm_yday;
        time.tm_isdst = 0;
        *static_cast<struct rtc_time *>(arg) = time;
        return 0;
    }

  private:
    std::shared_ptr<State> state_;
};

Rtc::Rtc()
    : state_(std::make_shared<State>()),
      device_(kPath, std::make_shared<ModelDevice<File, State>>(state_, [state = state_] {
                  return state->current_fault() != Fault::Absent;
              }))
{
}

Rtc::~Rtc() = default;

void Rtc::set(const struct tm &utc)
{
    // timegm normalises the structure it is given, turning 32 January into 1 February, so it works
    // on a copy. It reads the fields as UTC whatever the time zone of the host.
    struct tm copy = utc;
    const int64_t wanted_us = static_cast<int64_t>(timegm(&copy)) * 1000000;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // With a wanted time of 1000 s at simulated 400 s the offset is 600 s, so at simulated 410 s
    // the clock shows 1010 s.
    state_->offset_us = wanted_us - SimulatedWallUs();
}

struct tm Rtc::now() const
{
    return state_->now();
}

void Rtc::set_fault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

} // namespace simboard
