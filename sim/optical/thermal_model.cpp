/*
 * Computes a temperature from the time elapsed since a profile was set. Constant and ramp settings
 * become profiles of one and two points, so celsius() needs a single interpolation. Points and
 * start time change under the mutex that celsius() also takes, so a reader never pairs new points
 * with an old start.
 */
#include "sim/optical/thermal_model.h"

#include "platform/platform.h"

#include <cmath>
#include <stdexcept>

namespace simoptical
{

namespace
{

constexpr float kRoomTemperature = 25.0f;
constexpr double kMicrosecondsPerMinute = 60.0e6;

} // namespace

ThermalModel::ThermalModel()
{
    // points_ must never be empty, as celsius() reads its front and back unchecked.
    set_constant(kRoomTemperature);
}

void ThermalModel::set_constant(float celsius)
{
    set_profile({{0.0, celsius}});
}

void ThermalModel::set_ramp(float from, float per_minute, float to)
{
    if (per_minute == 0.0f || (to - from) / per_minute < 0.0f)
        throw std::invalid_argument("thermal ramp: the rate must lead from `from` to `to`");
    // From 25 to 85 at 2 degrees a minute puts the second point at 30 minutes.
    set_profile({{0.0, from}, {(to - from) / per_minute, to}});
}

void ThermalModel::set_profile(std::vector<ProfilePoint> points)
{
    if (points.empty())
        throw std::invalid_argument("thermal profile: no points");
    std::lock_guard<std::mutex> lock(mutex_);
    start_us_ = plat_monotonic_us();
    points_ = std::move(points);
}

float ThermalModel::celsius() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const double minutes =
        static_cast<double>(plat_monotonic_us() - start_us_) / kMicrosecondsPerMinute;
    if (minutes <= points_.front().minutes)
        return points_.front().celsius;
    for (size_t i = 1; i < points_.size(); i++) {
        const ProfilePoint &from = points_[i - 1];
        const ProfilePoint &to = points_[i];
        // With two points at the same minute the strict comparison skips their zero-length
        // segment, which makes a step and avoids a division by zero.
        if (minutes < to.minutes) {
            const double part = (minutes - from.minutes) / (to.minutes - from.minutes);
            return static_cast<float>(from.celsius + part * (to.celsius - from.celsius));
        }
    }
    return points_.back().celsius;
}

int32_t ThermalModel::millicelsius(void *ctx)
{
    const float celsius = static_cast<const ThermalModel *>(ctx)->celsius();
    return static_cast<int32_t>(std::lround(celsius * 1000.0f));
}

} // namespace simoptical
