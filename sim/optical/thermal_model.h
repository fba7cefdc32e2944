// The optical module's temperature over simulated time, as its LM75
// reads it: constant, a ramp, or a climate-chamber profile. A profile is
// a list of (minutes from when it was set, degrees) points; the
// temperature moves linearly between them and holds the last one. The
// module is small and sits in the chamber's air stream, so its die is
// taken to follow the air without lag.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace simoptical
{

struct ProfilePoint {
    double minutes;
    float celsius;
};

class ThermalModel
{
  public:
    ThermalModel();

    void set_constant(float celsius);
    // From `from` at `per_minute` degrees a minute until `to`, then held.
    void set_ramp(float from, float per_minute, float to);
    // Points in ascending time from now; an empty profile is refused.
    void set_profile(std::vector<ProfilePoint> points);

    float celsius() const;
    // The LM75's source: the temperature in thousandths of a degree.
    static int32_t millicelsius(void *ctx);

  private:
    mutable std::mutex mutex_;
    uint64_t start_us_ = 0;
    std::vector<ProfilePoint> points_;
};

} // namespace simoptical
