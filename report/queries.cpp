#include "report/queries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace fctreport
{
namespace
{

double Round2(double value)
{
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
    if (IsNull(end_reason) || AsText(end_reason) == "cut-off")
        status += " (cut off)";
    return status;
}

// Shares and running totals of a list sorted by count, most first.
void AddShares(Table &table, std::size_t first, std::size_t count_column)
{
    double total = 0;
    for (std::size_t i = first; i < table.rows.size(); ++i)
        total += AsNumber(table.rows[i][count_column]);
    double running = 0;
    for (std::size_t i = first; i < table.rows.size(); ++i) {
        double count = AsNumber(table.rows[i][count_column]);
        running += count;
        table.rows[i].push_back(Round2(100.0 * count / total));
        table.rows[i].push_back(Round2(100.0 * running / total));
    }
}

} // namespace

std::optional<YieldBy> ParseYieldBy(const std::string &text)
{
    static const std::map<std::string, YieldBy> kBy = {{"day", YieldBy::Day},
                                                       {"station", YieldBy::Station},
                                                       {"stage", YieldBy::Stage},
                                                       {"software", YieldBy::Software}};
    auto it = kBy.find(text);
    if (it == kBy.end())
        return std::nullopt;
    return it->second;
}

Table UnitsQuery(Database &db)
{
    Rows rows = db.Query("SELECT unit, stage, runs, last_outcome, last_t FROM unit_stages "
                         "ORDER BY unit, stage");
    std::set<std::string> stages;
    for (const Row &row : rows)
        stages.insert(AsText(row[1]));
    Table table;
    table.columns.push_back("unit");
    table.columns.insert(table.columns.end(), stages.begin(), stages.end());
    table.columns.push_back("runs");
    table.columns.push_back("last");
    for (std::size_t i = 0; i < rows.size();) {
        Row row(table.columns.size(), Value(std::string("-")));
        row[0] = rows[i][0];
        std::int64_t runs = 0;
        std::string last;
        for (; i < rows.size() && AsText(rows[i][0]) == AsText(row[0]); ++i) {
            std::size_t column = 1 + static_cast<std::size_t>(std::distance(
                                         stages.begin(), stages.find(AsText(rows[i][1]))));
            row[column] = rows[i][3];
            runs += AsInteger(rows[i][2]);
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
    text += "x";
    if (!IsNull(high))
        text += (high_inclusive ? " <= " : " < ") + FormatNumber(AsNumber(high));
    return text;
}

Table ShowQuery(Database &db, const std::string &unit)
{
    Rows rows = db.Query(
        "SELECT r.run_id, r.stage, r.station, r.started, r.outcome, r.end_reason, l.seq, l.step, "
        "l.outcome, m.name, m.value, m.text, m.unit, m.low, m.high, m.low_inclusive, "
        "m.high_inclusive, m.outcome "
        "FROM runs r LEFT JOIN lines l ON l.run_key = r.run_key AND l.type = 'step' "
        "LEFT JOIN measurements m ON m.run_key = l.run_key AND m.seq = l.seq "
        "WHERE r.unit = $1 ORDER BY r.started, r.run_id, l.seq, m.idx",
        {unit});
    if (rows.empty())
        throw DatabaseError(db.name() + ": no unit \"" + unit + "\"");
    Table table;
    table.columns = {"run",  "stage",  "station",      "started",     "run outcome",
                     "seq",  "step",   "step outcome", "measurement", "value",
                     "unit", "limits", "verdict"};
    for (const Row &r : rows) {
        Value value = IsNull(r[10]) ? r[11] : r[10];
        table.rows.push_back(
            {r[0], r[1], r[2], r[3], RunStatus(r[4], r[5]), r[6], r[7], r[8], r[9], value, r[12],
             LimitsText(r[13], r[14], AsInteger(r[15]) != 0, AsInteger(r[16]) != 0), r[17]});
    }
    return table;
}

Table YieldQuery(Database &db, YieldBy by, bool first_pass)
{
    // Column names come from this table only, never from the command line.
    const char *prefix = first_pass ? "first_" : "last_";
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
    std::string keys = group.empty() ? "stage" : group + ", stage";
    Rows rows = db.Query("SELECT " + keys + ", count(*), sum(CASE WHEN " + prefix +
                         "outcome = 'pass' THEN 1 ELSE 0 END) FROM unit_stages GROUP BY " + keys +
                         " ORDER BY " + keys);
    Table table;
    if (!heading.empty())
        table.columns.push_back(heading);
    for (const char *column : {"stage", "units", "passed", "failed", "yield %"})
        table.columns.push_back(column);
    for (Row &row : rows) {
        std::size_t keys_count = heading.empty() ? 1 : 2;
        std::int64_t units = AsInteger(row[keys_count]);
        std::int64_t passed = AsInteger(row[keys_count + 1]);
        Row out(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(keys_count));
        out.push_back(units);
        out.push_back(passed);
        out.push_back(units - passed);
        out.push_back(Round2(100.0 * static_cast<double>(passed) / static_cast<double>(units)));
        table.rows.push_back(std::move(out));
    }
    return table;
}

Table ParetoQuery(Database &db, const std::string &stage)
{
    std::string where = stage.empty() ? " WHERE" : " WHERE stage = $1 AND";
    Params params;
    if (!stage.empty())
        params.push_back(stage);
    Table table;
    table.columns = {"kind", "step", "measurement", "failures", "share %", "cumulative %"};
    for (Row &row : db.Query("SELECT step, count(*) FROM failures" + where +
                                 " idx = -1 GROUP BY step ORDER BY count(*) DESC, step",
                             params))
        table.rows.push_back({std::string("step"), row[0], std::string(), row[1]});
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
    if (!sigma || !(*sigma > 0) || (!low && !high))
        return std::nullopt;
    double cpk = INFINITY;
    if (high)
        cpk = std::min(cpk, (*high - mean) / (3 * *sigma));
    if (low)
        cpk = std::min(cpk, (mean - *low) / (3 * *sigma));
    return cpk;
}

Table CpkQuery(Database &db, const std::string &name)
{
    Table table;
    table.columns = {"step", "measurement", "unit", "low", "high", "n", "mean", "sigma", "cpk"};
    for (const Row &row : db.Query("SELECT step, low, high, count(value), avg(value), "
                                   "stddev_samp(value), min(unit) FROM measurements "
                                   "WHERE name = $1 AND value IS NOT NULL "
                                   "GROUP BY step, low, high ORDER BY step, low, high",
                                   {name})) {
        std::optional<double> cpk = Cpk(AsNumber(row[4]), OptionalNumberOf(row[5]),
                                        OptionalNumberOf(row[1]), OptionalNumberOf(row[2]));
        table.rows.push_back({row[0], name, row[6], row[1], row[2], row[3], row[4], row[5],
                              cpk ? Value(*cpk) : Null()});
    }
    return table;
}

Table LimitsQuery(Database &db)
{
    Table table;
    table.columns = {"limits",     "version",   "sha256", "stage",
                     "first used", "last used", "runs",   "stations"};
    table.rows = db.Query(
        "SELECT limits_name, limits_version, limits_sha256, stage, min(started), max(started), "
        "count(*), count(DISTINCT station) FROM runs WHERE limits_sha256 IS NOT NULL "
        "GROUP BY limits_name, limits_version, limits_sha256, stage ORDER BY min(started), stage");
    return table;
}

} // namespace fctreport
