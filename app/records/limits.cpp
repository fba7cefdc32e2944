/*
 * Parses the limits JSON into maps of limits by step and measurement and of required steps by
 * stage, and answers lookups from them. The first query loads them under a mutex; a file that
 * cannot be read or parsed is replaced whole by the built-in text, with the reason kept in the
 * source.
 */
#include "app/records/limits.h"

#include "app/records/limits_builtin.h"
#include "app/records/record_file.h"
#include "app/records/sha256.h"
#include "app/records/software_version.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace
{

struct LoadedLimits {
    LimitsSource source;
    std::map<std::string, std::map<std::string, MeasurementLimit>> limits;
    std::map<std::string, std::vector<std::string>> required;
};

// A missing key and an explicit null both mean an open side; a string there throws, and Load then
// rejects the whole file.
std::optional<double> Side(const nlohmann::json &limit, const char *key)
{
    if (!limit.contains(key) || limit[key].is_null())
        return std::nullopt;
    return limit[key].get<double>();
}

// Throws nlohmann's exceptions on a file of the wrong shape.
LoadedLimits Parse(const std::string &text)
{
    LoadedLimits loaded;
    const nlohmann::json file = nlohmann::json::parse(text);
    loaded.source.name = file.at("name").get<std::string>();
    loaded.source.version = file.at("version").get<std::string>();
    for (const auto &stage : file.at("stages").items())
        loaded.required[stage.key()] = stage.value().at("required").get<std::vector<std::string>>();
    for (const auto &step : file.at("limits").items()) {
        for (const auto &measurement : step.value().items()) {
            const nlohmann::json &value = measurement.value();
            MeasurementLimit limit;
            limit.low = Side(value, "low");
            limit.high = Side(value, "high");
            limit.low_inclusive = value.value("low_inclusive", false);
            limit.high_inclusive = value.value("high_inclusive", false);
            loaded.limits[step.key()][measurement.key()] = limit;
        }
    }
    return loaded;
}

// All or nothing: Parse fills a local object, so a file that fails halfway leaves none of its
// limits behind.
LoadedLimits Load()
{
    std::string text;
    std::string problem;
    if (!ReadTextFile(kLimitsFile, text)) {
        problem = "cannot read it";
    } else {
        try {
            LoadedLimits loaded = Parse(text);
            loaded.source.sha256 = Sha256Hex(text);
            return loaded;
        } catch (const nlohmann::json::exception &error) {
            problem = error.what();
        }
    }
    fprintf(stderr, "records: limits file %s not used (%s); the built-in standard limits apply\n",
            kLimitsFile, problem.c_str());
    // Outside the try block, so the built-in text must itself parse.
    LoadedLimits loaded = Parse(kBuiltInLimits);
    loaded.source.name = "built-in";
    loaded.source.version = kSoftwareVersion;
    loaded.source.sha256 = Sha256Hex(kBuiltInLimits);
    loaded.source.built_in = true;
    loaded.source.problem = problem;
    return loaded;
}

std::mutex g_Mutex;
std::optional<LoadedLimits> g_Limits;

// The lock covers the load, so threads asking at the same time load once. The reference is used
// after the lock is released, which relies on no reload running meanwhile.
const LoadedLimits &Limits()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_Limits)
        g_Limits = Load();
    return *g_Limits;
}

} // namespace

bool MeasurementLimit::Passes(float value) const
{
    // Needed first: a NaN compares false with everything and would pass inclusive bounds and open
    // sides.
    if (std::isnan(value))
        return false; // no reading
    if (low) {
        const float bound = static_cast<float>(*low);
        if (low_inclusive ? value < bound : !(bound < value))
            return false;
    }
    // The bound is narrowed to float so that equality means the same reading: with an inclusive
    // high of 0.1, 0.1f passes, while as a double it is about 0.1000000015 and would fail. An
    // exclusive bound refuses the equal value.
    if (high) {
        const float bound = static_cast<float>(*high);
        if (high_inclusive ? value > bound : !(value < bound))
            return false;
    }
    return true;
}

const LimitsSource &RecordLimitsSource()
{
    return Limits().source;
}

// A found entry replaces the fallback whole: a side the file leaves out is open, even where the
// fallback bounds it.
MeasurementLimit RecordLimit(const std::string &step, const std::string &name,
                             const MeasurementLimit &fallback)
{
    const LoadedLimits &loaded = Limits();
    const auto found_step = loaded.limits.find(step);
    if (found_step == loaded.limits.end())
        return fallback;
    const auto found = found_step->second.find(name);
    return found == found_step->second.end() ? fallback : found->second;
}

// An unknown stage gives an empty list, the same as a stage that requires nothing.
std::vector<std::string> RequiredSteps(const std::string &stage)
{
    const LoadedLimits &loaded = Limits();
    const auto found = loaded.required.find(stage);
    return found == loaded.required.end() ? std::vector<std::string>() : found->second;
}

void ReloadRecordLimits()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Limits = Load();
}
