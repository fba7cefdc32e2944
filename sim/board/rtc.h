// The main board's real-time clock behind "/dev/rtc0". It keeps calendar
// time (UTC) and runs with the simulated clock: from start-up it shows the
// simulated time of day, and a test can set it to any date and time, from
// where it runs on. RTC_RD_TIME fills the kernel's struct rtc_time as the
// RTC class does (weekday and day of the year computed, no daylight saving).
//
// Faults a test can set: the clock missing from the board (the device node
// cannot be opened), and a clock whose oscillator stopped (its time is not
// valid: RTC_RD_TIME fails with EINVAL, as the RTC drivers refuse it).
#pragma once

#include "sim/board/model_device.h"

#include <ctime>
#include <memory>

namespace simboard
{

class Rtc
{
  public:
    static constexpr const char *kPath = "/dev/rtc0";

    enum class Fault {
        None,
        Absent,
        Stopped,
    };

    // Registers kPath; needs an instrument set up.
    Rtc();
    ~Rtc();
    Rtc(const Rtc &) = delete;
    Rtc &operator=(const Rtc &) = delete;

    // Sets the clock to a UTC calendar time (tm_year counts from 1900,
    // tm_mon from 0; the weekday and day of the year are ignored).
    void set(const struct tm &utc);
    // The time it shows now.
    struct tm now() const;
    void set_fault(Fault fault);

  private:
    struct State;
    class File;
    std::shared_ptr<State> state_;
    DeviceRegistration device_;
};

} // namespace simboard
