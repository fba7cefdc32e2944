/*
 * Turns SQL results into the report's tables. Most of the counting and grouping is left to the
 * database; the code here pivots stages into columns, expands stored run bodies into rows, and
 * works out shares, yields and Cpk. Several loops rely on the ORDER BY of their query or on the
 * position of its columns, so a query and the loop that reads it have to change together. The
 * functions keep no state between calls and only read from the database.
 */
#include "report/queries.h"

#include "report/measurement_sums.h"
#include "report/run_file.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace fctreport
{
namespace
{

double Round2(double value)
{
    // Two decimals, halves away from zero: 2 of 3 as a percentage is 66.67.
    return std::round(value * 100.0) / 100.0;
}

std::optional<double> OptionalNumberOf(const Value &value)
{
    if (IsNull(value))
        return std::nullopt;
    return AsNumber(value);
}

std::string RunStatus(const Value &outcome, const Value &end_reason)
{
    std::string status = AsText(outcome);
    // A run with no end reason at all counts as cut off too, not only one that says so.
    if (IsNull(end_reason) || AsText(end_reason) == "cut-off")
        status += " (cut off)";
    return status;
}

// Shares and running totals of a list sorted by count, most first.
void AddShares(Table &table, std::size_t first, std::size_t count_column)
{
    // Only rows from `first` on are counted, so a table can hold several lists with their own
    // totals. An empty list skips both loops, and nothing is divided by a total of 0.
    double total = 0;
    for (std::size_t i = first; i < table.rows.size(); ++i)
        total += AsNumber(table.rows[i][count_column]);
    double running = 0;
    for (std::size_t i = first; i < table.rows.size(); ++i) {
        double count = AsNumber(table.rows[i][count_column]);
        // The running count is kept unrounded, so rounding errors do not add up. Counts 1, 1, 1
        // give shares of 33.33 each, but cumulative values 33.33, 66.67 and 100.
        running += count;
        table.rows[i].emplace_back(std::in_place_type<double>, Round2(100.0 * count / total));
        table.rows[i].emplace_back(std::in_place_type<double>, Round2(100.0 * running / total));
    }
}

} // namespace

std::optional<YieldBy> ParseYieldBy(const std::string &text)
{
    static const std::map<std::string, YieldBy> kBy = {{"day", YieldBy::Day},
                                                       {"station", YieldBy::Station},
                                                       {"stage", YieldBy::Stage},
                                                       {"software", YieldBy::Software}};
    // The match is exact: "Day" or an empty text gives no value.
    auto it = kBy.find(text);
    if (it == kBy.end())
        return std::nullopt;
    return it->second;
}

Table UnitsQuery(Database &db)
{
    // The order by unit is needed below, where a unit's rows are taken as one unbroken stretch.
    Rows rows = db.Query("SELECT unit, stage, runs, last_outcome, last_t FROM unit_stages "
                         "ORDER BY unit, stage");
    // The set gives each stage one column, in sorted order, whatever unit it came from.
    std::set<std::string> stages;
    for (const Row &row : rows)
        stages.insert(AsText(row[1]));
    Table table;
    table.columns.push_back("unit");
    table.columns.insert(table.columns.end(), stages.begin(), stages.end());
    table.columns.push_back("runs");
    table.columns.push_back("last");
    for (std::size_t i = 0; i < rows.size();) {
        // A stage the unit has no row for keeps the dash.
        Row row(table.columns.size(), Value(std::string("-")));
        row[0] = rows[i][0];
        std::int64_t runs = 0;
        std::string last;
        // Advances the outer loop's index. The first pass always matches, as row[0] was taken from
        // the same row, so the outer loop cannot stall.
        for (; i < rows.size() && AsText(rows[i][0]) == AsText(row[0]); ++i) {
            // The stage's place in the sorted set, after the unit column: with stages a, b, c,
            // stage b lands in column 2.
            std::size_t column = 1 + static_cast<std::size_t>(std::distance(
                                         stages.begin(), stages.find(AsText(rows[i][1]))));
            row[column] = rows[i][3];
            runs += AsInteger(rows[i][2]);
            // Times are compared as text, so the latest wins only while their format sorts in time
            // order.
            last = std::max(last, AsText(rows[i][4]));
        }
        row[table.columns.size() - 2] = runs;
        row[table.columns.size() - 1] = last;
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::string LimitsText(const Value &low, const Value &high, bool low_inclusive, bool high_inclusive)
{
    if (IsNull(low) && IsNull(high))
        return {};
    std::string text;
    if (!IsNull(low))
        text += FormatNumber(AsNumber(low)) + (low_inclusive ? " <= " : " < ");
    // The value always stands in the middle, so an open side just drops out: a lone upper limit of
    // 5, not inclusive, reads "x < 5".
    text += "x";
    if (!IsNull(high))
        text += (high_inclusive ? " <= " : " < ") + FormatNumber(AsNumber(high));
    return text;
}

Table ShowQuery(Database &db, const std::string &unit)
{
    // The left join keeps a run that has no stored lines. With a plain join it would vanish, and a
    // unit with only such runs would be reported as unknown.
    Rows runs = db.Query("SELECT r.run_id, r.stage, r.station, r.started, r.outcome, "
                         "r.end_reason, b.body FROM runs r "
                         "LEFT JOIN run_lines b ON b.run_key = r.run_key "
                         "WHERE r.unit = $1 ORDER BY r.started, r.run_id",
                         {unit});
    if (runs.empty())
        throw DatabaseError(db.name() + ": no unit \"" + unit + "\"");
    Table table;
    table.columns = {"run",  "stage",  "station",      "started",     "run outcome",
                     "seq",  "step",   "step outcome", "measurement", "value",
                     "unit", "limits", "verdict"};
    for (const Row &r : runs) {
        // These five cells start every row of the run. The lambda below adds the other eight, so
        // each call has to pass eight values in the order of the headings.
        Row run = {r[0], r[1], r[2], r[3], RunStatus(r[4], r[5])};
        auto add = [&](std::initializer_list<Value> rest) {
            Row row = run;
            row.insert(row.end(), rest);
            table.rows.push_back(std::move(row));
        };
        RunFile file = ParseRunFile(AsText(r[6]), AsText(r[0]));
        bool any_step = false;
        for (const RecordLine &line : file.lines) {
            if (line.type != LineType::Step)
                continue;
            any_step = true;
            // The table outlives the file: its texts are copied.
            using Text = std::string;
            Value seq = line.seq, step = Text(line.step), outcome = Text(line.outcome);
            // A step that measured nothing still gets a row; the loop after it then does nothing.
            if (line.measurements.empty())
                add({seq, step, outcome, Null(), Null(), Null(), std::string(), Null()});
            for (const Measurement &m : line.measurements) {
                // The number if there is one, else the recorded text, else null.
                Value value = m.value ? Value(*m.value) : (m.text.empty() ? Null() : Text(m.text));
                add({seq, step, outcome, Text(m.name), value, Text(m.unit),
                     LimitsText(OptionalNumber(m.low), OptionalNumber(m.high), m.low_inclusive,
                                m.high_inclusive),
                     Text(m.outcome)});
            }
        }
        // A run without steps gets one row, so that the table still shows its outcome.
        if (!any_step)
            add({Null(), Null(), Null(), Null(), Null(), Null(), std::string(), Null()});
    }
    return table;
}

Table YieldQuery(Database &db, YieldBy by, bool first_pass)
{
    // Column names come from this table only, never from the command line.
    const char *prefix = first_pass ? "first_" : "last_";
    // Stays empty for Stage, because the stage is a key in any case and would otherwise appear
    // twice.
    std::string group;
    std::string heading;
    switch (by) {
    case YieldBy::Day:
        group = std::string(prefix) + "day";
        heading = "day";
        break;
    case YieldBy::Station:
        group = std::string(prefix) + "station";
        heading = "station";
        break;
    case YieldBy::Software:
        group = std::string(prefix) + "software";
        heading = "software";
        break;
    case YieldBy::Stage:
        break;
    }
    // The counts of every transaction, summed: a unit judged anew moved
    // from one row to another; a group whose units all moved is gone.
    std::string keys = group.empty() ? "stage" : group + ", stage";
    // For the last run by station the keys are "last_station, stage", and units count as passed
    // where last_pass is 1. Dropping groups that sum to 0 also keeps the percentage below from
    // dividing by zero.
    Rows rows = db.Query("SELECT " + keys + ", sum(units), sum(CASE WHEN " + prefix +
                         "pass = 1 THEN units ELSE 0 END) FROM yield_counts GROUP BY " + keys +
                         " HAVING sum(units) <> 0 ORDER BY " + keys);
    Table table;
    if (!heading.empty())
        table.columns.push_back(heading);
    for (const char *column : {"stage", "units", "passed", "failed", "yield %"})
        table.columns.push_back(column);
    for (Row &row : rows) {
        // The counts follow the keys: units is column 1 when grouping by stage alone, else column
        // 2, with passed right after it.
        std::size_t keys_count = heading.empty() ? 1 : 2;
        std::int64_t units = AsInteger(row[keys_count]);
        std::int64_t passed = AsInteger(row[keys_count + 1]);
        Row out(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(keys_count));
        out.push_back(units);
        out.push_back(passed);
        out.push_back(units - passed);
        // 47 passed of 50 units gives 94.
        out.push_back(Round2(100.0 * static_cast<double>(passed) / static_cast<double>(units)));
        table.rows.push_back(std::move(out));
    }
    return table;
}

Table ParetoQuery(Database &db, const std::string &stage)
{
    // Left unfinished on purpose: both queries append their idx condition, which separates steps
    // (-1) from measurements (0 and up). $1 appears only when a stage is given, so params has to
    // match.
    std::string where = stage.empty() ? " WHERE" : " WHERE stage = $1 AND";
    Params params;
    if (!stage.empty())
        params.push_back(stage);
    Table table;
    table.columns = {"kind", "step", "measurement", "failures", "share %", "cumulative %"};
    // The step name breaks ties, so equal counts come out in the same order each time.
    for (Row &row : db.Query("SELECT step, count(*) FROM failures" + where +
                                 " idx = -1 GROUP BY step ORDER BY count(*) DESC, step",
                             params))
        table.rows.push_back({std::string("step"), row[0], std::string(), row[1]});
    // Has to run before the measurement rows are added, since it works to the end of the table.
    // Steps and measurements then each reach 100 % on their own.
    AddShares(table, 0, 3);
    std::size_t measurements = table.rows.size();
    for (Row &row : db.Query("SELECT step, name, count(*) FROM failures" + where +
                                 " idx >= 0 GROUP BY step, name ORDER BY count(*) DESC, step, name",
                             params))
        table.rows.push_back({std::string("measurement"), row[0], row[1], row[2]});
    AddShares(table, measurements, 3);
    return table;
}

std::optional<double> Cpk(double mean, std::optional<double> sigma, std::optional<double> low,
                          std::optional<double> high)
{
    // Written as a negation so that a NaN sigma is refused along with zero. Past this check at
    // least one limit exists, so the infinity below is always replaced.
    if (!sigma || !(*sigma > 0) || (!low && !high))
        return std::nullopt;
    double cpk = INFINITY;
    // The nearer limit decides. Mean 5, sigma 0.5, low 3, high 6: the high side gives 1 / 1.5 =
    // 0.67, the low side 2 / 1.5 = 1.33, so Cpk is 0.67. A mean outside its limits makes it
    // negative.
    if (high)
        cpk = std::min(cpk, (*high - mean) / (3 * *sigma));
    if (low)
        cpk = std::min(cpk, (mean - *low) / (3 * *sigma));
    return cpk;
}

Table CpkQuery(Database &db, const std::string &name)
{
    // The sums of every transaction, merged per step and limits (the kinds'
    // units and inclusiveness aside), in the order of step, low and high
    // limit, an open limit first.
    using Limits = std::tuple<std::string, std::optional<double>, std::optional<double>>;
    struct Merged {
        Moments moments;
        std::string unit;
        Value low, high;
    };
    std::map<Limits, Merged> merged;
    // Each kind's rows merged by the database, in two passes (its mean,
    // then the squared deviations of the rows' means from it), so that a
    // kind of a PostgreSQL line (a row per run) sends one row, not a
    // million.
    static const std::string merged_kinds =
        "WITH k AS (SELECT kind_key, step, low, high, unit FROM measurement_kinds "
        "WHERE name = $1), "
        "g AS (SELECT s.kind_key, sum(s.n) AS n, sum(s.n * s.mean) / sum(s.n) AS mean "
        "FROM measurement_sums s JOIN k ON k.kind_key = s.kind_key GROUP BY s.kind_key) "
        "SELECT k.step, k.low, k.high, k.unit, g.n, g.mean, "
        "sum(s.m2 + s.n * (s.mean - g.mean) * (s.mean - g.mean)) "
        "FROM k JOIN g ON g.kind_key = k.kind_key "
        "JOIN measurement_sums s ON s.kind_key = k.kind_key "
        "GROUP BY k.kind_key, k.step, k.low, k.high, k.unit, g.n, g.mean";
    // One row per kind. Stored rows (n 2, mean 3, m2 2) and (n 1, mean 9, m2 0) arrive as n 3,
    // mean 15 / 3 = 5 and m2 = 2 + 2 * 4 + 1 * 16 = 26, the same as Moments::Merge would give.
    for (const Row &row : db.Query(merged_kinds, {name})) {
        Merged &m = merged[{AsText(row[0]), OptionalNumberOf(row[1]), OptionalNumberOf(row[2])}];
        // The query sets no order, so the smallest unit text is taken: the result does not depend
        // on which kind comes first. A count of 0 marks an entry just created.
        if (m.moments.n == 0 || AsText(row[3]) < m.unit)
            m.unit = AsText(row[3]);
        m.low = row[1];
        m.high = row[2];
        // Kinds that differ only in unit or inclusiveness meet here, and their values are pooled
        // as they are, without converting units.
        m.moments.Merge(AsInteger(row[4]), AsNumber(row[5]), AsNumber(row[6]));
    }
    Table table;
    table.columns = {"step", "measurement", "unit", "low", "high", "n", "mean", "sigma", "cpk"};
    for (const auto &[limits, m] : merged) {
        // A single value has no sigma, and so no Cpk either; both cells stay null while n and mean
        // are shown. A name that was never measured gives a table without rows.
        std::optional<double> sigma = m.moments.Sigma();
        std::optional<double> cpk =
            Cpk(m.moments.mean, sigma, std::get<1>(limits), std::get<2>(limits));
        table.rows.push_back({std::get<0>(limits), name, m.unit, m.low, m.high, m.moments.n,
                              m.moments.mean, sigma ? Value(*sigma) : Null(),
                              cpk ? Value(*cpk) : Null()});
    }
    return table;
}

Table LimitsQuery(Database &db)
{
    Table table;
    table.columns = {"limits",     "version",   "sha256", "stage",
                     "first used", "last used", "runs",   "stations"};
    // The rows go into the table as they come, so the selected columns have to keep the order of
    // the headings. Grouping by the hash as well gives a file whose content changed under the same
    // name and version a row of its own. Runs that recorded no hash are left out.
    table.rows = db.Query(
        "SELECT limits_name, limits_version, limits_sha256, stage, min(started), max(started), "
        "count(*), count(DISTINCT station) FROM runs WHERE limits_sha256 IS NOT NULL "
        "GROUP BY limits_name, limits_version, limits_sha256, stage ORDER BY min(started), stage");
    return table;
}

} // namespace fctreport
