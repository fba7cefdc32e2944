/*
 * Reduces the text forms of a temperature run to one list of timed points, so the code that
 * shifts, prints or applies a setting handles a single shape. ParseThermalSetting tries a plain
 * number first, then the keywords, and hands ramps and profiles to helpers that give nullopt on
 * bad input. ThermalSettingAfter and ThermalSettingText work on a finished list, and
 * ApplyThermalSetting copies it into the thermal model. Nothing is kept between calls.
 */
#include "sim/station/thermal_setting.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace simstation
{
namespace
{

// True only when strtod consumes the whole text and the result is finite, so "25x", "nan" and
// "inf" fail. `value` may be overwritten even when this returns false.
bool Number(const std::string &text, double &value)
{
    // strtod would stop at once on an empty text, which would then pass as 0.
    if (text.empty())
        return false;
    char *end = nullptr;
    value = strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Pieces of `text` between `separator`s, empty pieces kept.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, separator))
        pieces.push_back(piece);
    // getline yields no piece after a final separator. Adding it makes "0=20," two pieces, so
    // Profile refuses the trailing comma.
    if (!text.empty() && text.back() == separator)
        pieces.push_back("");
    return pieces;
}

// Degrees outside what any chamber or sensor sees are a typing error.
bool Plausible(double celsius)
{
    return celsius >= -100.0 && celsius <= 200.0;
}

std::optional<ThermalSetting> Ramp(double from, double to, double per_minute)
{
    if (!Plausible(from) || !Plausible(to) || !(per_minute > 0.0))
        return std::nullopt;
    ThermalSetting setting;
    // The rate has no sign; fabs lets a falling ramp use it too. "ramp:20:50:2" gives (0, 20) and
    // (15, 50), as 30 degrees at 2 a minute take 15 minutes.
    setting.points = {{0.0, static_cast<float>(from)},
                      {std::fabs(to - from) / per_minute, static_cast<float>(to)}};
    return setting;
}

std::optional<ThermalSetting> Profile(const std::string &list)
{
    ThermalSetting setting;
    for (const std::string &point : Split(list, ',')) {
        const std::vector<std::string> parts = Split(point, '=');
        double minutes = 0.0;
        double celsius = 0.0;
        if (parts.size() != 2 || !Number(parts[0], minutes) || !Number(parts[1], celsius) ||
            minutes < 0.0 || !Plausible(celsius))
            return std::nullopt;
        // Equal times are refused as well: ThermalSettingAfter divides by the gap between two
        // neighbouring points.
        if (!setting.points.empty() && minutes <= setting.points.back().first)
            return std::nullopt;
        setting.points.emplace_back(minutes, static_cast<float>(celsius));
    }
    if (setting.points.empty())
        return std::nullopt;
    return setting;
}

} // namespace

std::optional<ThermalSetting> ParseThermalSetting(const std::string &text)
{
    double value = 0.0;
    if (Number(text, value)) {
        if (!Plausible(value))
            return std::nullopt;
        return ThermalSetting{{{0.0, static_cast<float>(value)}}};
    }
    if (text == "chamber")
        return ThermalSetting{{{0.0, 0.0f}, {65.0, 0.0f}, {185.0, 60.0f}}};
    const std::vector<std::string> parts = Split(text, ':');
    if (parts.size() == 4 && parts[0] == "ramp") {
        double from = 0.0;
        double to = 0.0;
        double rate = 0.0;
        if (!Number(parts[1], from) || !Number(parts[2], to) || !Number(parts[3], rate))
            return std::nullopt;
        return Ramp(from, to, rate);
    }
    if (parts.size() == 2 && parts[0] == "profile")
        return Profile(parts[1]);
    return std::nullopt;
}

// Needs at least one point. For the chamber 95 minutes on, 30 of the 120 minutes of the rise are
// over, so the result is (0, 15) and (90, 60).
ThermalSetting ThermalSettingAfter(const ThermalSetting &setting, double minutes)
{
    ThermalSetting later;
    const auto &points = setting.points;
    for (size_t i = 0; i < points.size(); i++) {
        if (points[i].first <= minutes)
            continue;
        // Only the first point still ahead needs a new start, and only if an earlier point gives
        // the line a beginning.
        if (later.points.empty() && i > 0) {
            // Where the line between the two points is now.
            const auto &before = points[i - 1];
            const double part = (minutes - before.first) / (points[i].first - before.first);
            later.points.emplace_back(
                0.0, static_cast<float>(before.second + part * (points[i].second - before.second)));
        }
        later.points.emplace_back(points[i].first - minutes, points[i].second);
    }
    // The run is already over, so its last temperature is held.
    if (later.points.empty())
        later.points.emplace_back(0.0, points.back().second);
    return later;
}

std::string ThermalSettingText(const ThermalSetting &setting)
{
    std::ostringstream text;
    // Nine significant digits bring a float back exactly; the stream's default of six would not.
    text.precision(9);
    text << "profile:";
    for (size_t i = 0; i < setting.points.size(); i++)
        text << (i == 0 ? "" : ",") << setting.points[i].first << "=" << setting.points[i].second;
    return text.str();
}

void ApplyThermalSetting(simoptical::ThermalModel &thermal, const ThermalSetting &setting)
{
    std::vector<simoptical::ProfilePoint> points;
    for (const auto &point : setting.points)
        points.push_back({point.first, point.second});
    thermal.set_profile(std::move(points));
}

} // namespace simstation
