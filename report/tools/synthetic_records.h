// Record files as a station writes them, for the tests and the benchmarks:
// RunWriter seals lines of one run; GenerateUnit makes a unit's runs with
// realistic measurements, failures, retests and cut-off runs.
#pragma once

#include "report/run_file.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fctreport
{

class RunWriter
{
  public:
    explicit RunWriter(std::string run_id) : run_id_(std::move(run_id)) {}

    void Start(const RunHeader &header, const std::string &t);
    void Step(const RecordLine &step);
    void Resumed(std::int64_t after_seq, const std::string &t);
    void End(const std::string &outcome, const std::vector<std::string> &failed,
             const std::string &reason, const std::string &t);

    const std::string &run_id() const { return run_id_; }
    std::int64_t next_seq() const { return seq_; }
    // The file's bytes so far: one sealed line each, each ended by '\n'.
    const std::string &text() const { return text_; }
    // Where the station puts the file, below the card's root.
    std::string RelativePath(const std::string &unit, const std::string &started) const;

  private:
    void Emit(const std::string &json_prefix);

    std::string run_id_;
    std::int64_t seq_ = 0;
    std::string text_;
};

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
