// The limits the checks apply, from the limits file shipped with the
// application ("/app/fct/limits.json"), or from the built-in copy of the
// standard file when that file is missing or cannot be used. Read once,
// on first use; constant afterwards, so any thread may ask.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct MeasurementLimit {
    std::optional<double> low, high; // nullopt: an open side
    bool low_inclusive = false;
    bool high_inclusive = false;

    // Compared in single precision, as the checks compare their readings.
    bool Passes(float value) const;
};

struct LimitsSource {
    std::string name;
    std::string version;
    std::string sha256;
    bool built_in = false;
    std::string problem; // why the file was not used; empty when it was
};

constexpr const char *kLimitsFile = "/app/fct/limits.json";

const LimitsSource &RecordLimitsSource();
// The limit of a measurement of a step, or `fallback` when the file names none.
MeasurementLimit RecordLimit(const std::string &step, const std::string &name,
                             const MeasurementLimit &fallback);
// The steps a stage ("mainboard", "optical") requires for a pass.
std::vector<std::string> RequiredSteps(const std::string &stage);

// For tests: reads the file again.
void ReloadRecordLimits();
