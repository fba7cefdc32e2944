// How the optical module's temperature runs: one text for the command
// line's --thermal and the scripts' temp lines.
//   "25"                       constant 25 degrees Celsius
//   "ramp:FROM:TO:RATE"        from FROM towards TO at RATE degrees a minute, then held
//   "profile:M=C,M=C,..."      points of (minutes from now, degrees), linear between them
//   "chamber"                  the climate chamber of an APD calibration: 0 degrees for
//                              65 minutes, then up at 0.5 degrees a minute to 60
#pragma once

#include "sim/optical/thermal_model.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simstation
{

struct ThermalSetting {
    // (minutes from when it is set, degrees), ascending in time; the
    // temperature moves linearly between points and holds the last one.
    std::vector<std::pair<double, float>> points;
};

// Empty when the text is none of the forms above, or a number is not
// finite, a rate not positive, or profile times not ascending.
std::optional<ThermalSetting> ParseThermalSetting(const std::string &text);

// The same temperatures seen `minutes` later: the setting as it goes on
// from then (the chamber keeps running while the instrument is off).
ThermalSetting ThermalSettingAfter(const ThermalSetting &setting, double minutes);
// The setting as a "profile:..." text ParseThermalSetting reads back.
std::string ThermalSettingText(const ThermalSetting &setting);

// The module's temperature runs as the setting says, from now on.
void ApplyThermalSetting(simoptical::ThermalModel &thermal, const ThermalSetting &setting);

} // namespace simstation
