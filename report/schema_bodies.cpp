/*
 * Turns the stored line and measurement rows of each run back into one text, and collects the
 * measurements' sums on the way. The run keys are taken in ranges; for a range, three queries
 * sorted alike by run key are walked side by side, with two cursors that only move forward. A
 * run's lines go through a RunWriter in their stored order, and its text and sequence numbers are
 * written to the database before the next run begins.
 */
#include "report/schema_bodies.h"

#include "report/measurement_sums.h"
#include "report/record_writer.h"
#include "report/run_store.h"

#include <nlohmann/json.hpp>

#include <forward_list>

namespace fctreport
{
namespace
{

// Runs rebuilt per round of queries: a large database's rows never all in
// memory at once.
constexpr std::int64_t kRunsAtOnce = 500;

// The texts of a run's rebuilt lines, kept until its file is written.
using Texts = std::forward_list<std::string>;

// A forward_list never moves its elements, so the returned view stays valid while more texts are
// added, short strings included. It ends with the list.
std::string_view Keep(Texts &texts, const Value &value)
{
    return texts.emplace_front(AsText(value));
}

// A NULL column stays an absent value here, distinct from an empty text.
std::optional<std::string_view> TextOrNone(Texts &texts, const Value &value)
{
    return IsNull(value) ? std::nullopt : std::optional(Keep(texts, value));
}

std::optional<double> NumberOrNone(const Value &value)
{
    return IsNull(value) ? std::nullopt : std::optional(AsNumber(value));
}

// run_key, run_id, unit, serial, anonymous, stage, station, software_name,
// software_version, software_build, limits_name, limits_version,
// limits_sha256, operator
RunHeader HeaderOf(const Row &run, Texts &texts)
{
    // Columns 0 and 1, the key and the run id, are read by Run itself. The header holds views into
    // texts, which must outlive it.
    RunHeader header;
    header.unit = Keep(texts, run[2]);
    header.serial = TextOrNone(texts, run[3]);
    header.anonymous = AsInteger(run[4]) != 0;
    header.stage = Keep(texts, run[5]);
    header.station = Keep(texts, run[6]);
    header.software_name = Keep(texts, run[7]);
    header.software_version = Keep(texts, run[8]);
    header.software_build = Keep(texts, run[9]);
    header.limits_name = Keep(texts, run[10]);
    header.limits_version = Keep(texts, run[11]);
    header.limits_sha256 = Keep(texts, run[12]);
    header.operator_name = TextOrNone(texts, run[13]);
    return header;
}

// run_key, seq, idx, name, value, text, unit, low, high, low_inclusive,
// high_inclusive, outcome
Measurement MeasurementOf(const Row &row, Texts &texts)
{
    // The first three columns only place the row: the first two are compared in MeasurementsOf,
    // and idx acts through the query's order.
    Measurement m;
    m.name = Keep(texts, row[3]);
    m.value = NumberOrNone(row[4]);
    m.text = Keep(texts, row[5]);
    m.unit = Keep(texts, row[6]);
    m.low = NumberOrNone(row[7]);
    m.high = NumberOrNone(row[8]);
    m.low_inclusive = AsInteger(row[9]) != 0;
    m.high_inclusive = AsInteger(row[10]) != 0;
    m.outcome = Keep(texts, row[11]);
    return m;
}

// Parsing is told not to throw: text that is not JSON gives a value that is no array, so the list
// comes back empty. Elements that are not strings are passed over: ["a", 3, "b"] gives a and b.
std::vector<std::string> FailedSteps(const Value &data)
{
    std::vector<std::string> failed;
    nlohmann::json list = nlohmann::json::parse(AsText(data), nullptr, false);
    if (list.is_array())
        for (const nlohmann::json &id : list)
            if (id.is_string())
                failed.push_back(id.get<std::string>());
    return failed;
}

// Walks the rows of the runs, their lines and their measurements, each in
// key order, as one merge.
class Rebuilder
{
  public:
    Rebuilder(Database &db, PendingSums &sums) : db_(db), sums_(sums) {}

    // Both ends of the range are included. The three queries must keep their ORDER BY: the cursors
    // never go back, so a row out of order would be missed.
    void Runs(std::int64_t from, std::int64_t to)
    {
        Params range = {from, to};
        runs_ = db_.Query("SELECT run_key, run_id, unit, serial, anonymous, stage, station, "
                          "software_name, software_version, software_build, limits_name, "
                          "limits_version, limits_sha256, operator FROM runs "
                          "WHERE run_key BETWEEN $1 AND $2 ORDER BY run_key",
                          range);
        lines_ = db_.Query("SELECT run_key, seq, type, t, step, started, duration_ms, outcome, "
                           "text, data FROM lines WHERE run_key BETWEEN $1 AND $2 "
                           "ORDER BY run_key, seq",
                           range);
        measurements_ = db_.Query(
            "SELECT run_key, seq, idx, name, value, text, unit, low, high, low_inclusive, "
            "high_inclusive, outcome FROM measurements WHERE run_key BETWEEN $1 AND $2 "
            "ORDER BY run_key, seq, idx",
            range);
        // The cursors index the result sets just replaced, so they start again with each range.
        line_ = measurement_ = 0;
        for (const Row &run : runs_)
            Run(run);
        sums_.Write(db_);
    }

  private:
    void Run(const Row &run)
    {
        std::int64_t key = AsInteger(run[0]);
        RunWriter writer(AsText(run[1]));
        // Freed when the run is done, so the kept texts never exceed one run's.
        Texts texts;
        std::vector<std::int64_t> seqs;
        while (line_ < lines_.size() && AsInteger(lines_[line_][0]) < key)
            ++line_; // a line without its run
        for (; line_ < lines_.size() && AsInteger(lines_[line_][0]) == key; ++line_) {
            const Row &line = lines_[line_];
            std::int64_t seq = AsInteger(line[1]);
            std::string type = AsText(line[2]);
            std::string t = AsText(line[3]);
            // Set before every line from its stored number, since the stored numbers may have
            // gaps.
            writer.SetNextSeq(seq);
            seqs.push_back(seq);
            if (type == "run_start") {
                writer.Start(HeaderOf(run, texts), t);
            } else if (type == "step") {
                RecordLine step;
                step.t = Keep(texts, line[3]);
                step.step = Keep(texts, line[4]);
                step.started = Keep(texts, line[5]);
                step.duration_ms = AsInteger(line[6]);
                step.outcome = Keep(texts, line[7]);
                step.text = Keep(texts, line[8]);
                step.data = Keep(texts, line[9]);
                std::vector<Measurement> measurements = MeasurementsOf(key, seq, texts);
                step.measurements = measurements;
                writer.Step(step);
                // The sums are fed the same values that went into the step's line, under the
                // step's name.
                for (const Measurement &m : step.measurements)
                    sums_.Add(step.step, m);
            } else if (type == "run_resumed") {
                // The station appends it right after the last good line.
                writer.Resumed(seq - 1, t);
            } else if (type == "run_end") {
                writer.End(AsText(line[7]), FailedSteps(line[9]), AsText(line[8]), t);
            }
        }
        // One row per run, even for a run that had no lines.
        db_.Execute("INSERT INTO run_lines (run_key, body) VALUES ($1, $2)",
                    {key, std::string_view(writer.text())});
        db_.Execute("UPDATE runs SET seqs = $2 WHERE run_key = $1", {key, SeqRangesText(seqs)});
    }

    // Takes the measurements of one line off the shared cursor, so calls must come in rising order
    // of key and seq. With rows at seq 2, 2 and 4 of a run, the call for 2 returns two, a call for
    // 3 returns none and leaves the cursor alone, and the call for 4 finds its row.
    std::vector<Measurement> MeasurementsOf(std::int64_t key, std::int64_t seq, Texts &texts)
    {
        auto before = [&](const Row &m) {
            return AsInteger(m[0]) < key || (AsInteger(m[0]) == key && AsInteger(m[1]) < seq);
        };
        // Passes over rows that no step line asked for, which would otherwise stop the cursor for
        // good.
        while (measurement_ < measurements_.size() && before(measurements_[measurement_]))
            ++measurement_;
        std::vector<Measurement> found;
        for (; measurement_ < measurements_.size() &&
               AsInteger(measurements_[measurement_][0]) == key &&
               AsInteger(measurements_[measurement_][1]) == seq;
             ++measurement_)
            found.push_back(MeasurementOf(measurements_[measurement_], texts));
        return found;
    }

    Database &db_;
    PendingSums &sums_;
    Rows runs_, lines_, measurements_;
    std::size_t line_ = 0, measurement_ = 0;
};

} // namespace

void RebuildRunBodies(Database &db)
{
    PendingSums sums;
    Rebuilder rebuilder(db, sums);
    Rows bounds = db.Query("SELECT min(run_key), max(run_key) FROM runs");
    // Without runs, min and max still answer one row, of NULLs.
    if (IsNull(bounds[0][0]))
        return;
    // Steps through keys, not runs: keys 1 to 1200 make the ranges 1-500, 501-1000 and 1001-1500,
    // and gaps in the keys only make a round smaller.
    for (std::int64_t from = AsInteger(bounds[0][0]); from <= AsInteger(bounds[0][1]);
         from += kRunsAtOnce)
        rebuilder.Runs(from, from + kRunsAtOnce - 1);
}

} // namespace fctreport
