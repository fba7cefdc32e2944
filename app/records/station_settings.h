// The station's own settings, from "/app/fct/station.json" when it is
// there: its id in the records, the operator, and the scanner's device
// ("auto": the first keyboard-class input device the kernel lists).
#pragma once

#include <string>

struct StationSettings {
    std::string station = "k750-fct";
    std::string operator_name; // empty: not known
    std::string scanner = "auto";
};

constexpr const char *kStationFile = "/app/fct/station.json";

// Read once; a missing file gives the defaults, a bad one says so on the
// console and gives them too.
const StationSettings &CurrentStationSettings();
