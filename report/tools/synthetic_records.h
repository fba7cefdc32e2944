// Record files as a station writes them, for the tests and the benchmarks:
// GenerateUnit makes a unit's runs with realistic measurements, failures,
// retests and cut-off runs.
#pragma once

#include "report/record_writer.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fctreport
{

// A run id: 32 lower-case hex digits.
std::string RandomRunId(std::mt19937_64 &random);

// "2025-03-01T08:00:00.000Z" plus seconds.
std::string RecordTime(std::int64_t epoch_seconds, int milliseconds = 0);

struct SyntheticOptions {
    std::uint64_t seed = 1;
    int stations = 4;
    int days = 30;
    std::int64_t units = 1000; // all units of the whole period, to spread them over its days
};

struct SyntheticFile {
    std::string relative_path;
    std::string text;
    std::size_t lines;
};

// Unit number `index` of the period: its main-board and optical runs (and
// retests), each file as the station would leave it on the card.
std::vector<SyntheticFile> GenerateUnit(const SyntheticOptions &options, std::int64_t index);

} // namespace fctreport
