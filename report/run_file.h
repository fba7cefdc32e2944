// One run's record file as the station wrote it, read and checked line by
// line: the good lines in file order and, for each damaged line, where it is
// and what is wrong with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fctreport
{

// The record format this reader knows.
constexpr int kSchemaVersion = 1;
// Longest line the station ever writes.
constexpr std::size_t kMaxLineBytes = 1 << 20;

struct Measurement {
    std::string name;
    std::optional<double> value;
    std::string text;
    std::string unit;
    std::optional<double> low;
    std::optional<double> high;
    bool low_inclusive = false;
    bool high_inclusive = false;
    std::string outcome;
};

enum class LineType { RunStart, Step, RunResumed, RunEnd };

const char *LineTypeName(LineType type);

// What the run_start line says about the run.
struct RunHeader {
    std::string unit;
    std::optional<std::string> serial;
    bool anonymous = false;
    std::string stage;
    std::string station;
    std::string software_name;
    std::string software_version;
    std::string software_build;
    std::string limits_name;
    std::string limits_version;
    std::string limits_sha256;
    std::optional<std::string> operator_name;
};

struct RecordLine {
    LineType type = LineType::Step;
    std::int64_t seq = 0;
    std::string t;
    // step
    std::string step;
    std::string started;
    std::int64_t duration_ms = 0;
    std::string outcome; // also run_end's
    std::vector<Measurement> measurements;
    std::string data; // the step's data object as JSON text, empty without one
    std::string text;
    // run_end and run_resumed
    std::string reason;
    std::vector<std::string> failed;
    std::int64_t after_seq = -1;
    // The line as read and checked, without its newline: what is kept of it.
    std::string source;
};

struct LineProblem {
    std::int64_t line_number; // 1-based, as an editor shows it
    std::string what;
};

struct RunFile {
    std::string path;
    std::string run_id;
    std::optional<RunHeader> header;
    std::vector<RecordLine> lines;
    std::vector<LineProblem> problems;
    // Set when nothing of the file can be used (not a record file, a
    // schema this reader does not know); the lines are then empty.
    std::string refused;
    // From the file's name, for a run whose run_start line is damaged.
    std::string name_unit;
    std::string name_started;
};

// Reads and checks a record file; never throws for what is in the file.
RunFile ReadRunFile(const std::string &path);
// The same for bytes in memory (`path` names them in messages).
RunFile ParseRunFile(std::string_view bytes, const std::string &path);

} // namespace fctreport
