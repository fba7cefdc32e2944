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

// A row to insert unless one with its key is there: `insert` makes it,
// `conflict` is the same ending ON CONFLICT DO NOTHING RETURNING, and
// `select` (its key the first `key_values` values) returns the same columns.
struct NewRow {
    const std::string &insert;
    const std::string &conflict;
    const std::string &select;
    std::size_t key_values;
};

// The new row's returned columns; none when the row was there. On
// PostgreSQL, where importers run side by side, the INSERT itself tells.
// SQLite holds its one write lock from the transaction's start, so it looks
// first: it runs RETURNING as a trigger, with a journal of the statement's
// own that costs a tenth of an import.
Rows InsertIfAbsent(Database &db, const NewRow &row, const Params &values)
{
    if (db.backend() == Backend::Postgres)
        return db.Query(row.conflict, values);
    Params key(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(row.key_values));
    if (!db.Query(row.select, key).empty())
        return {};
    db.Execute(row.insert, values);
    return db.Query(row.select, key);
}

// A new run's row, with what its file says of it and its summary; its key,
// none when the run is stored already.
std::optional<std::int64_t> InsertNewRun(Database &db, const Params &values)
{
    static const std::string insert =
        "INSERT INTO runs (run_id, unit, serial, anonymous, stage, station, software_name, "
        "software_version, software_build, limits_name, limits_version, limits_sha256, "
        "operator, started, day, lines, last_seq, last_t, resumed, outcome, end_reason, source) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, "
        "$19, $20, $21, $22)";
    static const std::string conflict =
        insert + " ON CONFLICT (run_id) DO NOTHING RETURNING run_key";
    static const std::string select = "SELECT run_key FROM runs WHERE run_id = $1";
    Rows made = InsertIfAbsent(db, {insert, conflict, select, 1}, values);
    if (made.empty())
        return std::nullopt;
    return AsInteger(made[0][0]);
}

// The row of a run stored before, locked; made as a new run's would be if
// it is not there after all. Returns its key and its stored line count
// (0: new).
const std::string kLockRun =
    "INSERT INTO runs (run_id, unit, serial, anonymous, stage, station, software_name, "
    "software_version, software_build, limits_name, limits_version, limits_sha256, operator, "
    "started, day) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) "
    "ON CONFLICT (run_id) DO UPDATE SET run_id = excluded.run_id RETURNING run_key, lines";

// The header columns' values, $2 on; from the file's name (unit and start)
// when its run_start line is damaged.
Params HeaderValues(const RunFile &file)
{
    if (!file.header) {
        Value unit = file.name_unit.empty() ? Null() : Value(file.name_unit);
        Value started = file.name_unit.empty() ? Null() : Value(file.name_started);
        Value day = file.name_unit.empty() ? Null() : Value(file.name_started.substr(0, 10));
        return {unit,   Null(), std::int64_t(0), Null(), Null(), Null(),  Null(),
                Null(), Null(), Null(),          Null(), Null(), started, day};
    }
    const RunHeader &h = *file.header;
    const std::string &t = file.lines.front().t;
    return {h.unit,
            OptionalText(h.serial),
            std::int64_t(h.anonymous ? 1 : 0),
            h.stage,
            h.station,
            h.software_name,
            h.software_version,
            h.software_build,
            h.limits_name,
            h.limits_version,
            h.limits_sha256,
            OptionalText(h.operator_name),
            t,
            t.substr(0, 10)};
}

// A run stored before that now gains its run_start line (or a line before
// its first good one, still without a good run_start).
void StoreHeader(Database &db, std::int64_t key, const RunFile &file)
{
    Params values = HeaderValues(file);
    values.insert(values.begin(), key);
    if (file.header) {
        static const std::string update_header =
            "UPDATE runs SET unit = $2, serial = $3, anonymous = $4, stage = $5, station = $6, "
            "software_name = $7, software_version = $8, software_build = $9, limits_name = $10, "
            "limits_version = $11, limits_sha256 = $12, operator = $13, started = $14, day = $15 "
            "WHERE run_key = $1";
        db.Execute(update_header, values);
    } else if (!file.name_unit.empty()) {
        // Until a copy with a good run_start comes, the file's name tells
        // the unit and the start.
        db.Execute("UPDATE runs SET unit = COALESCE(unit, $2), started = COALESCE(started, $3), "
                   "day = COALESCE(day, $4) WHERE run_key = $1",
                   {key, values[1], values[13], values[14]});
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

// PostgreSQL takes rows as multi-row INSERTs of at most this many
// parameters: one statement, one round trip, for most runs' lines or
// measurements. SQLite has no round trips: one row a statement, the same
// prepared statement for every row, costs it least.
constexpr std::size_t kParamsPerInsert = 6000;

// Gathers rows of `width` values each and inserts them, in statements of at
// most kParamsPerInsert parameters (one row on SQLite); Flush inserts the
// rest. The run's lock and the lines read under it tell which lines are
// new: a line inserted twice is an error, not skipped.
class RowInserter
{
  public:
    RowInserter(Database &db, std::string head, std::size_t width)
        : db_(db), head_(std::move(head)), width_(width),
          limit_(db.backend() == Backend::Sqlite ? width : kParamsPerInsert / width * width),
          full_(Statement(limit_))
    {
        params_.reserve(limit_);
    }
    void Add(std::initializer_list<Value> row)
    {
        params_.insert(params_.end(), row.begin(), row.end());
        if (params_.size() == limit_)
            Flush();
    }

    void Flush()
    {
        if (params_.empty())
            return;
        db_.Execute(params_.size() == limit_ ? full_ : Statement(params_.size()), params_);
        params_.clear();
    }

  private:
    // The INSERT of `count` values, `width_` a row.
    std::string Statement(std::size_t count) const
    {
        std::string sql = head_;
        for (std::size_t n = 0; n < count; ++n) {
            sql += n % width_ == 0 ? (n ? "), ($" : " ($") : ", $";
            sql += std::to_string(n + 1);
        }
        return sql + ")";
    }

    Database &db_;
    std::string head_;
    std::size_t width_;
    std::size_t limit_;
    std::string full_;
    Params params_;
};

void InsertLines(Database &db, std::int64_t key, const std::vector<const RecordLine *> &lines,
                 const Summary &summary, bool mark_last)
{
    RowInserter line_rows(db,
                          "INSERT INTO lines (run_key, seq, type, t, step, started, duration_ms, "
                          "outcome, is_last, text, data) VALUES",
                          11);
    RowInserter measurement_rows(
        db,
        "INSERT INTO measurements (run_key, seq, idx, step, name, value, text, unit, low, high, "
        "low_inclusive, high_inclusive, outcome, is_last) VALUES",
        14);
    for (const RecordLine *line : lines) {
        bool step = line->type == LineType::Step;
        bool end = line->type == LineType::RunEnd;
        bool is_last = mark_last && summary.IsLast(line->seq, line->step);
        // The texts are bound as views of the line, which outlives the insert.
        auto view = [](const std::string &text) {
            return text.empty() ? Null() : Value(std::string_view(text));
        };
        Value data = step ? view(line->data) : (end ? Value(FailedList(line->failed)) : Null());
        line_rows.Add(
            {key, line->seq, std::string_view(LineTypeName(line->type)), std::string_view(line->t),
             step ? Value(std::string_view(line->step)) : Null(),
             step ? view(line->started) : Null(), step ? Value(line->duration_ms) : Null(),
             view(line->outcome), std::int64_t(is_last ? 1 : 0),
             view(step ? line->text : line->reason), data});
        for (std::size_t i = 0; i < line->measurements.size(); ++i) {
            const Measurement &m = line->measurements[i];
            measurement_rows.Add({key, line->seq, std::int64_t(i), std::string_view(line->step),
                                  std::string_view(m.name), OptionalNumber(m.value), view(m.text),
                                  std::string_view(m.unit), OptionalNumber(m.low),
                                  OptionalNumber(m.high), std::int64_t(m.low_inclusive ? 1 : 0),
                                  std::int64_t(m.high_inclusive ? 1 : 0),
                                  std::string_view(m.outcome), std::int64_t(is_last ? 1 : 0)});
        }
    }
    line_rows.Flush();
    measurement_rows.Flush();
}

// A new run's failures as the Pareto counts them: each step whose last
// line failed, and that line's failed measurements.
void InsertFailures(Database &db, std::int64_t key, const Value &stage,
                    const std::vector<const RecordLine *> &lines, const Summary &summary)
{
    RowInserter rows(db, "INSERT INTO failures (run_key, seq, idx, stage, step, name) VALUES", 6);
    for (const RecordLine *line : lines) {
        if (line->type != LineType::Step || !summary.IsLast(line->seq, line->step))
            continue;
        if (line->outcome == "fail")
            rows.Add(
                {key, line->seq, std::int64_t(-1), stage, std::string_view(line->step), Null()});
        for (std::size_t i = 0; i < line->measurements.size(); ++i)
            if (line->measurements[i].outcome == "fail")
                rows.Add({key, line->seq, std::int64_t(i), stage, std::string_view(line->step),
                          std::string_view(line->measurements[i].name)});
    }
    rows.Flush();
}

// A run stored before: its failures taken again from all its lines, whose
// last lines (and stage) may have changed.
void RefreshFailures(Database &db, std::int64_t key)
{
    db.Execute("DELETE FROM failures WHERE run_key = $1", {key});
    db.Execute("INSERT INTO failures (run_key, seq, idx, stage, step, name) "
               "SELECT l.run_key, l.seq, -1, r.stage, l.step, NULL FROM lines l "
               "JOIN runs r ON r.run_key = l.run_key "
               "WHERE l.run_key = $1 AND l.outcome = 'fail' AND l.is_last = 1",
               {key});
    db.Execute("INSERT INTO failures (run_key, seq, idx, stage, step, name) "
               "SELECT m.run_key, m.seq, m.idx, r.stage, m.step, m.name FROM measurements m "
               "JOIN runs r ON r.run_key = m.run_key "
               "WHERE m.run_key = $1 AND m.outcome = 'fail' AND m.is_last = 1",
               {key});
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

// The summary's columns, `lines` on, as the runs table orders them.
Params SummaryValues(const Summary &summary, const std::string &path)
{
    return {summary.lines,         summary.last_seq,  summary.last_t,
            summary.resumed,       summary.Outcome(), OptionalText(summary.end_reason),
            std::string_view(path)};
}

void StoreSummary(Database &db, std::int64_t key, const Summary &summary, const std::string &path)
{
    static const std::string update_run =
        "UPDATE runs SET lines = $2, last_seq = $3, last_t = $4, resumed = $5, outcome = $6, "
        "end_reason = $7, source = $8 WHERE run_key = $1";
    Params values = SummaryValues(summary, path);
    values.insert(values.begin(), key);
    db.Execute(update_run, values);
}

const std::string kUpdateUnitStage =
    "UPDATE unit_stages SET runs = $3, first_run = $4, first_day = $5, first_station = $6, "
    "first_software = $7, first_outcome = $8, last_run = $9, last_day = $10, last_station = $11, "
    "last_software = $12, last_outcome = $13, last_t = $14 WHERE unit = $1 AND stage = $2";

// The unit's first and last run at the stage, read again from the runs
// under the unit stage's row lock, which every import of that unit and
// stage takes: two importers never both believe their run is the first.
void RefreshUnitStage(Database &db, const Value &unit, const Value &stage, const Value &anonymous)
{
    if (IsNull(unit) || IsNull(stage))
        return;
    static const std::string lock_unit_stage =
        "INSERT INTO unit_stages (unit, stage, anonymous) VALUES ($1, $2, $3) "
        "ON CONFLICT (unit, stage) DO UPDATE SET anonymous = excluded.anonymous";
    static const std::string columns = "SELECT run_key, day, station, software_version, outcome, "
                                       "last_t FROM runs WHERE unit = $1 AND stage = $2 ";
    static const std::string select_runs =
        "SELECT (SELECT count(*) FROM runs WHERE unit = $1 AND stage = $2), f.*, l.* FROM (" +
        columns + "ORDER BY started, run_id LIMIT 1) f, (" + columns +
        "ORDER BY started DESC, run_id DESC LIMIT 1) l";
    db.Execute(lock_unit_stage, {unit, stage, anonymous});
    Rows runs = db.Query(select_runs, {unit, stage});
    const Row &r = runs[0];
    db.Execute(kUpdateUnitStage, {unit, stage, r[0], r[1], r[2], r[3], r[4], r[5], r[7], r[8], r[9],
                                  r[10], r[11], r[12]});
}

// A new run: the unit's first at the stage makes its row, first and last
// run in one; any other takes the row's lock and reads the runs again.
void AddToUnitStage(Database &db, std::int64_t key, const Params &header, const Summary &summary)
{
    const Value &unit = header[0], &stage = header[3];
    if (IsNull(unit) || IsNull(stage))
        return;
    static const std::string insert =
        "INSERT INTO unit_stages (unit, stage, anonymous, runs, first_run, first_day, "
        "first_station, first_software, first_outcome, last_run, last_day, last_station, "
        "last_software, last_outcome, last_t) "
        "VALUES ($1, $2, $3, 1, $4, $5, $6, $7, $8, $4, $5, $6, $7, $8, $9)";
    static const std::string conflict =
        insert + " ON CONFLICT (unit, stage) DO NOTHING RETURNING runs";
    static const std::string select = "SELECT runs FROM unit_stages WHERE unit = $1 AND stage = $2";
    if (InsertIfAbsent(db, {insert, conflict, select, 2},
                       {unit, stage, header[2], key, header[13], header[4], header[6],
                        summary.Outcome(), summary.last_t})
            .empty())
        RefreshUnitStage(db, unit, stage, header[2]);
}

// The same for a run stored before, whose unit and stage the database knows.
void RefreshUnitStageOf(Database &db, std::int64_t key)
{
    Rows run = db.Query("SELECT unit, stage, anonymous FROM runs WHERE run_key = $1", {key});
    if (!run.empty())
        RefreshUnitStage(db, run[0][0], run[0][1], run[0][2]);
}

Stored StoreOnce(Database &db, const RunFile &file)
{
    Transaction transaction(db);
    Params header = HeaderValues(file);
    Params row = header;
    row.insert(row.begin(), file.run_id);
    Summary file_summary;
    for (const RecordLine &line : file.lines)
        file_summary.Add(line.seq, LineTypeName(line.type), line.t, line.step, line.outcome,
                         line.reason);
    Params new_row = row;
    for (Value &value : SummaryValues(file_summary, file.path))
        new_row.push_back(std::move(value));
    // Most runs are new: their row is made with its summary at once, the
    // row lock of a run stored before is taken only for one.
    std::optional<std::int64_t> made = InsertNewRun(db, new_row);
    bool made_new = made.has_value();
    Rows locked = made_new ? Rows{{*made, std::int64_t(0)}} : db.Query(kLockRun, row);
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
    if (added.empty()) {
        // Committed, not rolled back: in a batch, a rollback would take the
        // batch's other runs with it.
        transaction.Commit();
        return {StoreResult::Unchanged, 0};
    }

    if (!is_new && added.front()->type == LineType::RunStart)
        StoreHeader(db, key, file);

    Summary summary = is_new ? std::move(file_summary) : Summary();
    InsertLines(db, key, added, summary, is_new);
    if (!is_new)
        summary = MergedSummary(db, key);
    if (!made_new)
        StoreSummary(db, key, summary, file.path);
    if (is_new) {
        InsertFailures(db, key, header[3], added, summary);
        AddToUnitStage(db, key, header, summary);
    } else {
        RefreshFailures(db, key);
        RefreshUnitStageOf(db, key);
    }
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
