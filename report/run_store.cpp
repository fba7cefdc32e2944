#include "report/run_store.h"

#include "report/row_insert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory_resource>
#include <set>

namespace fctreport
{
namespace
{

// Tries after a deadlock or serialisation failure before giving up.
constexpr int kConflictTries = 5;

// What a run's stored lines say about the run as a whole; its texts view
// the lines', which outlive it.
struct Summary {
    std::int64_t lines = 0;
    std::int64_t last_seq = -1;
    std::string_view last_t = "";
    std::int64_t resumed = 0;
    std::optional<std::string_view> end_outcome;
    std::optional<std::string_view> end_reason;
    // Room for the step map of most runs without a call to the heap.
    std::array<std::byte, 4096> room;
    std::pmr::monotonic_buffer_resource memory{room.data(), room.size()};
    // step id -> (seq, outcome) of its last line
    std::pmr::map<std::string_view, std::pair<std::int64_t, std::string_view>> last_steps{&memory};
    // The lines' sequence numbers, in order.
    std::vector<std::int64_t> seqs;

    // The lines come in sequence order.
    void Add(const RecordLine &line)
    {
        ++lines;
        seqs.push_back(line.seq);
        if (line.seq > last_seq) {
            last_seq = line.seq;
            last_t = line.t;
        }
        if (line.type == LineType::RunResumed) {
            ++resumed;
        } else if (line.type == LineType::RunEnd) {
            end_outcome = line.outcome;
            end_reason = line.reason;
        } else if (line.type == LineType::Step) {
            auto &last = last_steps[line.step];
            if (last.second.empty() || line.seq > last.first)
                last = {line.seq, line.outcome};
        }
    }

    // The station's verdict when the run ended; for a run cut off, fail
    // when a step's last outcome failed, else incomplete.
    std::string_view Outcome() const
    {
        if (end_outcome)
            return *end_outcome;
        for (const auto &step : last_steps)
            if (step.second.second == "fail")
                return "fail";
        return "incomplete";
    }

    bool IsLast(std::int64_t seq, std::string_view step) const
    {
        auto it = last_steps.find(step);
        return it != last_steps.end() && it->second.first == seq;
    }
};

// The ranges of SeqRangesText; as many as read well.
std::vector<std::pair<std::int64_t, std::int64_t>> ParseSeqRanges(const std::string &text)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    const char *at = text.c_str();
    while (*at != '\0') {
        char *end = nullptr;
        std::int64_t first = std::strtoll(at, &end, 10);
        if (end == at)
            break;
        std::int64_t last = first;
        if (*end == '-') {
            const char *from = end + 1;
            last = std::strtoll(from, &end, 10);
            if (end == from)
                break;
        }
        ranges.emplace_back(first, last);
        if (*end != ',')
            break;
        at = end + 1;
    }
    return ranges;
}

bool InRanges(const std::vector<std::pair<std::int64_t, std::int64_t>> &ranges, std::int64_t seq)
{
    for (const auto &[first, last] : ranges)
        if (seq >= first && seq <= last)
            return true;
    return false;
}

// A new run's row, with what its file says of it and its summary; its key,
// none when the run is stored already.
std::optional<std::int64_t> InsertNewRun(Database &db, const Params &values)
{
    static const NewRow run(
        "INSERT INTO runs (run_id, unit, serial, anonymous, stage, station, software_name, "
        "software_version, software_build, limits_name, limits_version, limits_sha256, "
        "operator, started, day, lines, last_seq, last_t, resumed, outcome, end_reason, source, "
        "seqs) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, "
        "$18, $19, $20, $21, $22, $23)",
        "run_id", "run_key", "SELECT run_key FROM runs WHERE run_id = $1", 1);
    return run.InsertIfAbsent(db, values);
}

// The row of a run stored before, locked; made as a new run's would be if
// it is not there after all. Returns its key, its stored line count (0:
// new) and their sequence numbers.
const std::string kLockRun =
    "INSERT INTO runs (run_id, unit, serial, anonymous, stage, station, software_name, "
    "software_version, software_build, limits_name, limits_version, limits_sha256, operator, "
    "started, day) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) "
    "ON CONFLICT (run_id) DO UPDATE SET run_id = excluded.run_id RETURNING run_key, lines, seqs";

// The header columns' values, $2 on; from the file's name (unit and start)
// when its run_start line is damaged. Views of the file's texts: the file
// outlives them.
Params HeaderValues(const RunFile &file)
{
    using View = std::string_view;
    if (!file.header) {
        bool named = !file.name_unit.empty();
        Value unit = named ? Value(View(file.name_unit)) : Null();
        Value started = named ? Value(View(file.name_started)) : Null();
        Value day = named ? Value(View(file.name_started).substr(0, 10)) : Null();
        return {unit,   Null(), std::int64_t(0), Null(), Null(), Null(),  Null(),
                Null(), Null(), Null(),          Null(), Null(), started, day};
    }
    const RunHeader &h = *file.header;
    auto optional = [](const std::optional<View> &text) { return text ? Value(*text) : Null(); };
    View t = file.lines.front().t;
    return {View(h.unit),
            optional(h.serial),
            std::int64_t(h.anonymous ? 1 : 0),
            View(h.stage),
            View(h.station),
            View(h.software_name),
            View(h.software_version),
            View(h.software_build),
            View(h.limits_name),
            View(h.limits_version),
            View(h.limits_sha256),
            optional(h.operator_name),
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

// A run's failures as the Pareto counts them: each step whose last line
// failed, and that line's failed measurements.
void InsertFailures(Database &db, std::int64_t key, const Value &stage,
                    const std::vector<const RecordLine *> &lines, const Summary &summary)
{
    RowInserter rows(db, "INSERT INTO failures (run_key, seq, idx, stage, step, name) VALUES", 6);
    auto failed = [](const Measurement &m) { return m.outcome == "fail"; };
    for (const RecordLine *line : lines) {
        // Most lines fail nothing: they are not looked up.
        if (line->type != LineType::Step ||
            (line->outcome != "fail" &&
             std::none_of(line->measurements.begin(), line->measurements.end(), failed)) ||
            !summary.IsLast(line->seq, line->step))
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

// The summary's columns, `lines` on, as the runs table orders them.
Params SummaryValues(const Summary &summary, const std::string &path)
{
    Value end_reason = summary.end_reason ? Value(*summary.end_reason) : Null();
    return {summary.lines,          summary.last_seq,           summary.last_t,
            summary.resumed,        summary.Outcome(),          end_reason,
            std::string_view(path), SeqRangesText(summary.seqs)};
}

void StoreSummary(Database &db, std::int64_t key, const Summary &summary, const std::string &path)
{
    static const std::string update_run =
        "UPDATE runs SET lines = $2, last_seq = $3, last_t = $4, resumed = $5, outcome = $6, "
        "end_reason = $7, source = $8, seqs = $9 WHERE run_key = $1";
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
void RefreshUnitStage(Database &db, PendingYields &yields, const Value &unit, const Value &stage,
                      const Value &anonymous)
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
    static const std::string select_verdicts =
        "SELECT runs, stage, first_day, first_station, first_software, first_outcome, last_day, "
        "last_station, last_software, last_outcome FROM unit_stages WHERE unit = $1 AND stage = $2";
    db.Execute(lock_unit_stage, {unit, stage, anonymous});
    // The yields no longer count the unit as it was judged, but as it is.
    Rows before = db.Query(select_verdicts, {unit, stage});
    if (AsInteger(before[0][0]) > 0)
        yields.Count(UnitStageVerdicts::Of(&before[0][1]), -1);
    Rows runs = db.Query(select_runs, {unit, stage});
    const Row &r = runs[0];
    db.Execute(kUpdateUnitStage, {unit, stage, r[0], r[1], r[2], r[3], r[4], r[5], r[7], r[8], r[9],
                                  r[10], r[11], r[12]});
    const Value now[] = {stage, r[2], r[3], r[4], r[5], r[8], r[9], r[10], r[11]};
    yields.Count(UnitStageVerdicts::Of(now), 1);
}

// A new run: the unit's first at the stage makes its row, first and last
// run in one; any other takes the row's lock and reads the runs again.
void AddToUnitStage(Database &db, PendingYields &yields, std::int64_t key, const Params &header,
                    const Summary &summary)
{
    const Value &unit = header[0], &stage = header[3];
    if (IsNull(unit) || IsNull(stage))
        return;
    static const NewRow unit_stage(
        "INSERT INTO unit_stages (unit, stage, anonymous, runs, first_run, first_day, "
        "first_station, first_software, first_outcome, last_run, last_day, last_station, "
        "last_software, last_outcome, last_t) "
        "VALUES ($1, $2, $3, 1, $4, $5, $6, $7, $8, $4, $5, $6, $7, $8, $9)",
        "unit, stage", "runs", "SELECT runs FROM unit_stages WHERE unit = $1 AND stage = $2", 2);
    Value outcome = summary.Outcome();
    if (!unit_stage.InsertIfAbsent(db, {unit, stage, header[2], key, header[13], header[4],
                                        header[6], outcome, summary.last_t})) {
        RefreshUnitStage(db, yields, unit, stage, header[2]);
        return;
    }
    const Value verdicts[] = {stage,      header[13], header[4], header[6], outcome,
                              header[13], header[4],  header[6], outcome};
    yields.Count(UnitStageVerdicts::Of(verdicts), 1);
}

// The run's lines as they are kept (`had_one`: in place of those kept before).
void StoreBody(Database &db, std::int64_t key, const std::string &body, bool had_one)
{
    if (had_one)
        db.Execute("UPDATE run_lines SET body = $2 WHERE run_key = $1",
                   {key, std::string_view(body)});
    else
        db.Execute("INSERT INTO run_lines (run_key, body) VALUES ($1, $2)",
                   {key, std::string_view(body)});
}

std::string JoinLines(const std::vector<const RecordLine *> &lines)
{
    std::size_t size = 0;
    for (const RecordLine *line : lines)
        size += line->source.size() + 1;
    std::string body;
    body.reserve(size);
    for (const RecordLine *line : lines) {
        body += line->source;
        body += '\n';
    }
    return body;
}

std::vector<const RecordLine *> Pointers(const std::vector<RecordLine> &lines)
{
    std::vector<const RecordLine *> pointers;
    pointers.reserve(lines.size());
    for (const RecordLine &line : lines)
        pointers.push_back(&line);
    return pointers;
}

} // namespace

std::string SeqRangesText(const std::vector<std::int64_t> &seqs)
{
    std::string text;
    for (std::size_t i = 0; i < seqs.size();) {
        std::size_t j = i;
        while (j + 1 < seqs.size() && seqs[j + 1] == seqs[j] + 1)
            ++j;
        if (!text.empty())
            text += ',';
        text += std::to_string(seqs[i]);
        if (j > i)
            text += '-' + std::to_string(seqs[j]);
        i = j + 1;
    }
    return text;
}

RunStore::RunStore(Database &db) : db_(db)
{
    db_.Defer(this);
}

RunStore::~RunStore()
{
    db_.Defer(nullptr);
}

Stored RunStore::Store(const RunFile &file)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return StoreOnce(file);
        } catch (const DatabaseConflict &) {
            if (attempt == kConflictTries)
                throw;
        }
    }
}

Stored RunStore::StoreOnce(const RunFile &file)
{
    Transaction transaction(db_);
    Params header = HeaderValues(file);
    Params row = header;
    row.insert(row.begin(), std::string_view(file.run_id));
    Summary file_summary;
    file_summary.seqs.reserve(file.lines.size());
    for (const RecordLine &line : file.lines)
        file_summary.Add(line);
    std::vector<const RecordLine *> lines = Pointers(file.lines);

    // Most runs are new: their row is made with its summary at once, the
    // row lock of a run stored before is taken only for one.
    Params new_row = row;
    for (Value &value : SummaryValues(file_summary, file.path))
        new_row.push_back(std::move(value));
    if (std::optional<std::int64_t> made = InsertNewRun(db_, new_row)) {
        StoreBody(db_, *made, JoinLines(lines), false);
        InsertFailures(db_, *made, header[3], lines, file_summary);
        AddToUnitStage(db_, yields_, *made, header, file_summary);
        AddSums(lines);
        transaction.Commit();
        return {StoreResult::New, lines.size()};
    }

    Rows locked = db_.Query(kLockRun, row);
    std::int64_t key = AsInteger(locked[0][0]);
    bool is_new = AsInteger(locked[0][1]) == 0;
    // The lines it lacks, known from the row: a card imported again costs
    // no reading of what its runs keep.
    std::vector<std::pair<std::int64_t, std::int64_t>> stored_seqs =
        ParseSeqRanges(AsText(locked[0][2]));
    std::vector<const RecordLine *> added;
    for (const RecordLine *line : lines)
        if (!InRanges(stored_seqs, line->seq))
            added.push_back(line);
    if (added.empty()) {
        // Committed, not rolled back: in a batch, a rollback would take the
        // batch's other runs with it.
        transaction.Commit();
        return {StoreResult::Unchanged, 0};
    }
    // What the run keeps, read: the lines themselves say which it has.
    Rows stored_body = db_.Query("SELECT body FROM run_lines WHERE run_key = $1", {key});
    RunFile stored = ParseRunFile(stored_body.empty() ? "" : AsText(stored_body[0][0]), file.path);
    std::set<std::int64_t> kept;
    for (const RecordLine &line : stored.lines)
        kept.insert(line.seq);
    added.clear();
    for (const RecordLine *line : lines)
        if (kept.count(line->seq) == 0)
            added.push_back(line);
    if (added.empty()) {
        transaction.Commit();
        return {StoreResult::Unchanged, 0};
    }

    // Every line of the run, old and new, in sequence order.
    std::vector<const RecordLine *> merged = Pointers(stored.lines);
    merged.insert(merged.end(), added.begin(), added.end());
    std::sort(merged.begin(), merged.end(),
              [](const RecordLine *a, const RecordLine *b) { return a->seq < b->seq; });
    StoreBody(db_, key, JoinLines(merged), !stored_body.empty());
    if (added.front()->type == LineType::RunStart)
        StoreHeader(db_, key, file);
    Summary summary;
    summary.seqs.reserve(merged.size());
    for (const RecordLine *line : merged)
        summary.Add(*line);
    StoreSummary(db_, key, summary, file.path);
    // Its failures and its unit's first and last run, taken again: its last
    // lines, and its stage, may have changed.
    Rows run = db_.Query("SELECT unit, stage, anonymous FROM runs WHERE run_key = $1", {key});
    db_.Execute("DELETE FROM failures WHERE run_key = $1", {key});
    InsertFailures(db_, key, run[0][1], merged, summary);
    RefreshUnitStage(db_, yields_, run[0][0], run[0][1], run[0][2]);
    AddSums(added);
    transaction.Commit();
    return {is_new ? StoreResult::New : StoreResult::Updated, added.size()};
}

void RunStore::Write(Database &db)
{
    sums_.Write(db);
    yields_.Write(db);
}

void RunStore::Ended(bool committed)
{
    sums_.Ended(committed);
    if (!committed)
        yields_.Drop();
}

void RunStore::AddSums(const std::vector<const RecordLine *> &lines)
{
    for (const RecordLine *line : lines)
        for (const Measurement &measurement : line->measurements)
            sums_.Add(line->step, measurement);
}

} // namespace fctreport
