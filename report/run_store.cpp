#include "report/run_store.h"

#include <algorithm>
#include <map>
#include <set>

namespace fctreport
{
namespace
{

// Tries after a deadlock or serialisation failure before giving up.
constexpr int kConflictTries = 5;

// What a run's stored lines say about the run as a whole.
struct Summary {
    std::int64_t lines = 0;
    std::int64_t last_seq = -1;
    std::string last_t;
    std::int64_t resumed = 0;
    std::optional<std::string> end_outcome;
    std::optional<std::string> end_reason;
    // step id -> (seq, outcome) of its last line
    std::map<std::string, std::pair<std::int64_t, std::string>> last_steps;

    void Add(std::int64_t seq, const std::string &type, const std::string &t,
             const std::string &step, const std::string &outcome, const std::string &reason)
    {
        ++lines;
        if (seq > last_seq) {
            last_seq = seq;
            last_t = t;
        }
        if (type == "run_resumed") {
            ++resumed;
        } else if (type == "run_end") {
            end_outcome = outcome;
            end_reason = reason;
        } else if (type == "step") {
            auto &last = last_steps[step];
            if (last.second.empty() || seq > last.first)
                last = {seq, outcome};
        }
    }

    // The station's verdict when the run ended; for a run cut off, fail
    // when a step's last outcome failed, else incomplete.
    std::string Outcome() const
    {
        if (end_outcome)
            return *end_outcome;
        for (const auto &step : last_steps)
            if (step.second.second == "fail")
                return "fail";
        return "incomplete";
    }

    bool IsLast(std::int64_t seq, const std::string &step) const
    {
        auto it = last_steps.find(step);
        return it != last_steps.end() && it->second.first == seq;
    }
};

const std::string kLockRun = "INSERT INTO runs (run_id) VALUES ($1) "
                             "ON CONFLICT (run_id) DO UPDATE SET run_id = excluded.run_id "
                             "RETURNING run_key, lines";

void StoreHeader(Database &db, std::int64_t key, const RunFile &file)
{
    if (file.header) {
        const RunHeader &h = *file.header;
        const RecordLine &start = file.lines.front();
        static const std::string update_header =
            "UPDATE runs SET unit = $2, serial = $3, anonymous = $4, stage = $5, station = $6, "
            "software_name = $7, software_version = $8, software_build = $9, limits_name = $10, "
            "limits_version = $11, limits_sha256 = $12, operator = $13, started = $14, day = $15 "
            "WHERE run_key = $1";
        db.Execute(update_header,
                   {key, h.unit, OptionalText(h.serial), std::int64_t(h.anonymous ? 1 : 0), h.stage,
                    h.station, h.software_name, h.software_version, h.software_build, h.limits_name,
                    h.limits_version, h.limits_sha256, OptionalText(h.operator_name), start.t,
                    start.t.substr(0, 10)});
    } else if (!file.name_unit.empty()) {
        // Until a copy with a good run_start comes, the file's name tells
        // the unit and the start.
        db.Execute("UPDATE runs SET unit = COALESCE(unit, $2), started = COALESCE(started, $3), "
                   "day = COALESCE(day, $4) WHERE run_key = $1",
                   {key, file.name_unit, file.name_started, file.name_started.substr(0, 10)});
    }
}

std::string FailedList(const std::vector<std::string> &failed)
{
    std::string json = "[";
    for (const std::string &id : failed) {
        if (json.size() > 1)
            json += ",";
        json += "\"";
        for (char c : id) {
            if (c == '"' || c == '\\')
                json += '\\';
            json += c;
        }
        json += "\"";
    }
    return json + "]";
}

// Rows go in as multi-row INSERTs of at most this many parameters: one
// statement, one round trip, for most runs' lines or measurements.
constexpr std::size_t kParamsPerInsert = 6000;

// Gathers rows of `width` values each and inserts them, in statements of at
// most kParamsPerInsert parameters; Flush inserts the rest.
class RowInserter
{
  public:
    RowInserter(Database &db, std::string head, std::size_t width, std::string tail)
        : db_(db), head_(std::move(head)), width_(width), tail_(std::move(tail))
    {
    }
    void Add(std::initializer_list<Value> row)
    {
        params_.insert(params_.end(), row.begin(), row.end());
        if (params_.size() + width_ > kParamsPerInsert)
            Flush();
    }

    void Flush()
    {
        if (params_.empty())
            return;
        std::string sql = head_;
        for (std::size_t n = 0; n < params_.size(); ++n) {
            sql += n % width_ == 0 ? (n ? "), ($" : " ($") : ", $";
            sql += std::to_string(n + 1);
        }
        sql += ")" + tail_;
        Params params = std::move(params_);
        params_.clear();
        db_.Execute(sql, params);
    }

  private:
    Database &db_;
    std::string head_;
    std::size_t width_;
    std::string tail_;
    Params params_;
};

void InsertLines(Database &db, std::int64_t key, const std::vector<const RecordLine *> &lines,
                 const Summary &summary, bool mark_last)
{
    RowInserter line_rows(db,
                          "INSERT INTO lines (run_key, seq, type, t, step, started, duration_ms, "
                          "outcome, is_last, text, data) VALUES",
                          11, " ON CONFLICT (run_key, seq) DO NOTHING");
    RowInserter measurement_rows(
        db,
        "INSERT INTO measurements (run_key, seq, idx, step, name, value, text, unit, low, high, "
        "low_inclusive, high_inclusive, outcome, is_last) VALUES",
        14, " ON CONFLICT (run_key, seq, idx) DO NOTHING");
    for (const RecordLine *line : lines) {
        bool step = line->type == LineType::Step;
        bool end = line->type == LineType::RunEnd;
        bool is_last = mark_last && summary.IsLast(line->seq, line->step);
        Value text = step ? (line->text.empty() ? Null() : Value(line->text))
                          : (line->reason.empty() ? Null() : Value(line->reason));
        Value data = step ? (line->data.empty() ? Null() : Value(line->data))
                          : (end ? Value(FailedList(line->failed)) : Null());
        line_rows.Add({key, line->seq, std::string(LineTypeName(line->type)), line->t,
                       step ? Value(line->step) : Null(), step ? Value(line->started) : Null(),
                       step ? Value(line->duration_ms) : Null(),
                       line->outcome.empty() ? Null() : Value(line->outcome),
                       std::int64_t(is_last ? 1 : 0), text, data});
        for (std::size_t i = 0; i < line->measurements.size(); ++i) {
            const Measurement &m = line->measurements[i];
            measurement_rows.Add(
                {key, line->seq, std::int64_t(i), line->step, m.name, OptionalNumber(m.value),
                 m.text.empty() ? Null() : Value(m.text), m.unit, OptionalNumber(m.low),
                 OptionalNumber(m.high), std::int64_t(m.low_inclusive ? 1 : 0),
                 std::int64_t(m.high_inclusive ? 1 : 0), m.outcome, std::int64_t(is_last ? 1 : 0)});
        }
    }
    line_rows.Flush();
    measurement_rows.Flush();
}

// A run stored before: the summary of all its lines, old and new, and each
// step's last line marked again.
Summary MergedSummary(Database &db, std::int64_t key)
{
    Summary summary;
    for (const Row &row :
         db.Query("SELECT seq, type, t, step, outcome, text FROM lines WHERE run_key = $1", {key}))
        summary.Add(AsInteger(row[0]), AsText(row[1]), AsText(row[2]), AsText(row[3]),
                    AsText(row[4]), AsText(row[5]));
    for (const char *table : {"lines", "measurements"}) {
        db.Execute(std::string("UPDATE ") + table +
                       " SET is_last = 0 WHERE run_key = $1 AND is_last = 1",
                   {key});
        for (const auto &step : summary.last_steps)
            db.Execute(std::string("UPDATE ") + table +
                           " SET is_last = 1 WHERE run_key = $1 AND seq = $2",
                       {key, step.second.first});
    }
    return summary;
}

void StoreSummary(Database &db, std::int64_t key, const Summary &summary, const std::string &path)
{
    static const std::string update_run =
        "UPDATE runs SET lines = $2, last_seq = $3, last_t = $4, resumed = $5, outcome = $6, "
        "end_reason = $7, source = $8 WHERE run_key = $1";
    db.Execute(update_run, {key, summary.lines, summary.last_seq, summary.last_t, summary.resumed,
                            summary.Outcome(), OptionalText(summary.end_reason), path});
}

// The unit's first and last run at the stage, read again from the runs
// under the unit stage's row lock, which every import of that unit and
// stage takes: two importers never both believe their run is the first.
void RefreshUnitStage(Database &db, std::int64_t key)
{
    static const std::string select_run =
        "SELECT unit, stage, anonymous FROM runs WHERE run_key = $1";
    static const std::string lock_unit_stage =
        "INSERT INTO unit_stages (unit, stage, anonymous) VALUES ($1, $2, $3) "
        "ON CONFLICT (unit, stage) DO UPDATE SET anonymous = excluded.anonymous";
    static const std::string columns = "SELECT run_key, day, station, software_version, outcome, "
                                       "last_t FROM runs WHERE unit = $1 AND stage = $2 ";
    static const std::string select_first = columns + "ORDER BY started, run_id LIMIT 1";
    static const std::string select_last = columns + "ORDER BY started DESC, run_id DESC LIMIT 1";
    static const std::string count_runs =
        "SELECT count(*) FROM runs WHERE unit = $1 AND stage = $2";
    static const std::string update_unit_stage =
        "UPDATE unit_stages SET runs = $3, first_run = $4, first_day = $5, first_station = $6, "
        "first_software = $7, first_outcome = $8, last_run = $9, last_day = $10, "
        "last_station = $11, last_software = $12, last_outcome = $13, last_t = $14 "
        "WHERE unit = $1 AND stage = $2";
    Rows run = db.Query(select_run, {key});
    if (run.empty() || IsNull(run[0][0]) || IsNull(run[0][1]))
        return;
    Params unit_stage = {run[0][0], run[0][1]};
    db.Execute(lock_unit_stage, {run[0][0], run[0][1], run[0][2]});
    Rows first = db.Query(select_first, unit_stage);
    Rows last = db.Query(select_last, unit_stage);
    Rows count = db.Query(count_runs, unit_stage);
    db.Execute(update_unit_stage, {run[0][0], run[0][1], count[0][0], first[0][0], first[0][1],
                                   first[0][2], first[0][3], first[0][4], last[0][0], last[0][1],
                                   last[0][2], last[0][3], last[0][4], last[0][5]});
}

Stored StoreOnce(Database &db, const RunFile &file)
{
    Transaction transaction(db);
    Rows locked = db.Query(kLockRun, {file.run_id});
    std::int64_t key = AsInteger(locked[0][0]);
    bool is_new = AsInteger(locked[0][1]) == 0;

    std::set<std::int64_t> stored;
    if (!is_new)
        for (const Row &row : db.Query("SELECT seq FROM lines WHERE run_key = $1", {key}))
            stored.insert(AsInteger(row[0]));
    std::vector<const RecordLine *> added;
    for (const RecordLine &line : file.lines)
        if (stored.count(line.seq) == 0)
            added.push_back(&line);
    if (added.empty())
        return {StoreResult::Unchanged, 0}; // rolled back: nothing was written

    bool start_added = added.front()->type == LineType::RunStart;
    if (is_new || start_added)
        StoreHeader(db, key, file);

    Summary summary;
    if (is_new)
        for (const RecordLine &line : file.lines)
            summary.Add(line.seq, LineTypeName(line.type), line.t, line.step, line.outcome,
                        line.reason);
    InsertLines(db, key, added, summary, is_new);
    if (!is_new)
        summary = MergedSummary(db, key);
    StoreSummary(db, key, summary, file.path);
    RefreshUnitStage(db, key);
    transaction.Commit();
    return {is_new ? StoreResult::New : StoreResult::Updated, added.size()};
}

} // namespace

Stored StoreRun(Database &db, const RunFile &file)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return StoreOnce(db, file);
        } catch (const DatabaseConflict &) {
            if (attempt == kConflictTries)
                throw;
        }
    }
}

} // namespace fctreport
