// One run's record file as the station wrote it, read and checked line by
// line: the good lines in file order and, for each damaged line, where it is
// and what is wrong with it.
#pragma once

#include <cstdint>
#include <forward_list>
#include <memory>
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

// The texts below are views: into their file's bytes, into the decoded
// text of a string with escapes, or of a fixed word (an outcome) into a
// literal. Whoever builds one by hand keeps what it views alive. One the
// reader leaves empty still points at a text: a database binds a view that
// does not as NULL.
struct Measurement {
    std::string_view name;
    std::optional<double> value;
    std::string_view text;
    std::string_view unit;
    std::optional<double> low;
    std::optional<double> high;
    bool low_inclusive = false;
    bool high_inclusive = false;
    std::string_view outcome;
};

// A step's measurements: a range of its file's, or of a list its builder
// keeps.
class Measurements
{
  public:
    Measurements() = default;
    Measurements(const Measurement *first, std::size_t count) : first_(first), count_(count) {}
    Measurements(const std::vector<Measurement> &all) : Measurements(all.data(), all.size()) {}
    // Of a list about to go, it would view nothing.
    Measurements(std::vector<Measurement> &&) = delete;

    const Measurement *begin() const { return first_; }
    const Measurement *end() const { return first_ + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Measurement &operator[](std::size_t i) const { return first_[i]; }

  private:
    const Measurement *first_ = nullptr;
    std::size_t count_ = 0;
};

enum class LineType { RunStart, Step, RunResumed, RunEnd };

const char *LineTypeName(LineType type);

// What the run_start line says about the run.
struct RunHeader {
    std::string_view unit;
    std::optional<std::string_view> serial;
    bool anonymous = false;
    std::string_view stage;
    std::string_view station;
    std::string_view software_name;
    std::string_view software_version;
    std::string_view software_build;
    std::string_view limits_name;
    std::string_view limits_version;
    std::string_view limits_sha256;
    std::optional<std::string_view> operator_name;
};

struct RecordLine {
    LineType type = LineType::Step;
    std::int64_t seq = 0;
    std::string_view t;
    // step
    std::string_view step;
    std::string_view started;
    std::int64_t duration_ms = 0;
    std::string_view outcome; // also run_end's
    Measurements measurements;
    std::string_view data; // the step's data object as JSON text, empty without one
    std::string_view text;
    // run_end and run_resumed
    std::string_view reason;
    std::vector<std::string_view> failed;
    std::int64_t after_seq = -1;
    // The line as read and checked, without its newline: what is kept of it.
    std::string_view source;
};

struct LineProblem {
    std::int64_t line_number; // 1-based, as an editor shows it
    std::string what;
};

// Owns what its lines and header view, so it moves but is never copied (a
// copy's views would point into the original); a move keeps every view
// valid, the texts staying where they are on the heap.
struct RunFile {
    RunFile() = default;
    RunFile(RunFile &&) = default;
    RunFile &operator=(RunFile &&) = default;
    RunFile(const RunFile &) = delete;
    RunFile &operator=(const RunFile &) = delete;

    std::string path;
    std::string_view run_id;
    std::optional<RunHeader> header;
    std::vector<RecordLine> lines;
    std::vector<LineProblem> problems;
    // Set when nothing of the file can be used (not a record file, a
    // schema this reader does not know); the lines are then empty.
    std::string refused;
    // From the file's name, for a run whose run_start line is damaged.
    std::string name_unit;
    std::string name_started;

    // What the views point into: the file's bytes, the decoded text of the
    // few strings with escapes (a list, whose elements never move, an
    // element's short text included), and the measurements of every line.
    std::unique_ptr<char[]> bytes;
    std::size_t bytes_size = 0;
    std::forward_list<std::string> decoded;
    std::vector<Measurement> measurements;
};

// Reads and checks a record file; never throws for what is in the file.
RunFile ReadRunFile(const std::string &path);
// The same for bytes in memory (`path` names them in messages), copied:
// the caller's need not outlive the result.
RunFile ParseRunFile(std::string_view bytes, const std::string &path);

} // namespace fctreport
