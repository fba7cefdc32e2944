/*
 * Builds the report page as one HTML string from database queries and writes it to disk. For the
 * charts, query rows become arrays of JSON objects, gathered into one data object that is embedded
 * in the page; the unit tables are rendered straight to HTML instead. Database text therefore
 * takes one of two routes, each with its own escaping: Escape for markup, ScriptJson for the data
 * block. The whole page is complete in memory before a file is opened.
 */
#include "report/html_page.h"

#include "report/measurement_sums.h"
#include "report/queries.h"
#include "report/run_file.h"
#include "report/web_assets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

namespace fctreport
{
namespace
{

using nlohmann::json;

// The bins divide the range of the values themselves, so their width follows the data and not the
// limits.
constexpr int kHistogramBins = 30;
// The most recent APD calibrations drawn: more lines are no longer read.
constexpr std::int64_t kApdRuns = 100;

json ToJson(const Value &value)
{
    if (auto integer = std::get_if<std::int64_t>(&value))
        return *integer;
    // JSON has no notation for NaN or infinity, so such a number becomes null.
    if (auto number = std::get_if<double>(&value))
        return std::isfinite(*number) ? json(*number) : json(nullptr);
    if (auto text = std::get_if<std::string>(&value))
        return *text;
    return nullptr;
}

// "yield %" -> "yield", "first used" -> "first_used"
std::string Key(std::string column)
{
    // The length test comes first: on a one-letter name size() - 2 would wrap round and compare
    // would throw.
    if (column.size() > 2 && column.compare(column.size() - 2, 2, " %") == 0)
        column.resize(column.size() - 2);
    std::replace(column.begin(), column.end(), ' ', '_');
    return column;
}

// Turns each row into an object keyed by column name, in row order. No row may be longer than
// table.columns, which is indexed by cell position. The extra fields go in last and replace a
// column with the same key.
json Objects(const Table &table, const std::map<std::string, std::string> &extra = {})
{
    json rows = json::array();
    for (const Row &row : table.rows) {
        json object;
        for (std::size_t i = 0; i < row.size(); ++i)
            object[Key(table.columns[i])] = ToJson(row[i]);
        for (const auto &field : extra)
            object[field.first] = field.second;
        rows.push_back(std::move(object));
    }
    return rows;
}

// Joins both ways of counting in one array, first-pass rows before final ones; the kind field
// keeps them apart after the merge.
json Yields(Database &db, YieldBy by)
{
    json rows = Objects(YieldQuery(db, by, true), {{"kind", "first-pass"}});
    // The temporary array lives until the loop ends, so its rows can be moved out instead of
    // copied.
    for (json &row : Objects(YieldQuery(db, by, false), {{"kind", "final"}}))
        rows.push_back(std::move(row));
    return rows;
}

// Returns null when the step has no values or no row of limits. The Cpk rows are read by position
// (0 step, 3 and 4 limits, 5 count, 8 Cpk), so a change to the column order of CpkQuery must be
// followed here.
json Histogram(Database &db, const std::string &step, const std::string &name,
               const std::string &unit)
{
    // The limits most of the values were judged against, and their Cpk.
    Table cpk = CpkQuery(db, name);
    const Row *chosen = nullptr;
    std::size_t limit_sets = 0;
    for (const Row &row : cpk.rows) {
        if (AsText(row[0]) != step)
            continue;
        ++limit_sets;
        // Strictly greater, so a tie keeps the earlier row: counts of 40, 75 and 75 choose the
        // second. The pointer leads into cpk.rows, which must not change while it is used.
        if (!chosen || AsInteger(row[5]) > AsInteger((*chosen)[5]))
            chosen = &row;
    }
    std::vector<double> values;
    // Filters on name and step alone, so values judged against other limits are drawn too, and the
    // bins can add up to more than the n of the chosen set.
    for (const Row &row : db.Query("SELECT s.vals FROM measurement_kinds k "
                                   "JOIN measurement_sums s ON s.kind_key = k.kind_key "
                                   "WHERE k.name = $1 AND k.step = $2",
                                   {name, step}))
        for (double value : ParseValues(AsText(row[0])))
            values.push_back(value);
    if (values.empty() || chosen == nullptr)
        return nullptr;
    auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    double from = *lowest;
    double width = (*highest - *lowest) / kHistogramBins;
    // Equal values give width 0, which would divide by zero below. A thousandth of the value is
    // used then, and at least 1e-9 for values near zero: when all are 3.3 the width is 0.0033 and
    // everything lands in bin 0.
    if (!(width > 0))
        width = std::max(std::fabs(from) * 1e-3, 1e-9);
    std::vector<std::int64_t> counts(kHistogramBins, 0);
    for (double value : values) {
        auto bin = static_cast<std::size_t>((value - from) / width);
        // Values from 2.0 to 5.0 give a width of 0.1: 2.55 falls into bin 5, while the maximum
        // itself computes to 30, one past the end, and is pulled back into bin 29.
        counts[std::min<std::size_t>(bin, kHistogramBins - 1)] += 1;
    }
    // Empty bins are left out. Each entry carries its own edges, so a gap does not shift the
    // others.
    json bins = json::array();
    for (int i = 0; i < kHistogramBins; ++i)
        if (counts[static_cast<std::size_t>(i)])
            bins.push_back({{"x0", from + i * width},
                            {"x1", from + (i + 1) * width},
                            {"count", counts[static_cast<std::size_t>(i)]}});
    const Row &limits = *chosen;
    std::string cpk_text = IsNull(limits[8]) ? "Cpk -" : "Cpk " + FormatNumber(AsNumber(limits[8]));
    cpk_text += ", n " + std::to_string(AsInteger(limits[5]));
    if (limit_sets > 1)
        cpk_text += " (" + std::to_string(limit_sets) + " sets of limits; the most used)";
    // nlohmann makes an object, not an array, of a list whose elements are all pairs starting with
    // a string.
    return {{"step", step},
            {"name", name},
            {"unit", unit},
            {"low", ToJson(limits[3])},
            {"high", ToJson(limits[4])},
            {"n", AsInteger(limits[5])},
            {"cpk", ToJson(limits[8])},
            {"cpk_text", cpk_text},
            {"bins", bins}};
}

// Queries again for each step and name, so the cost grows with the number of pairs. Pairs without
// a histogram are dropped here, and an index into the result counts only those drawn.
json Histograms(Database &db)
{
    json series = json::array();
    for (const Row &row : db.Query("SELECT step, name, min(unit) FROM measurement_kinds "
                                   "GROUP BY step, name ORDER BY step, name")) {
        json histogram = Histogram(db, AsText(row[0]), AsText(row[1]), AsText(row[2]));
        if (!histogram.is_null())
            series.push_back(std::move(histogram));
    }
    return series;
}

std::optional<double> NumberIn(const json &object, const char *name)
{
    // On a value that is not an object, find gives end() and does not throw, so callers may pass
    // whatever the record held. A number written as text is not accepted.
    auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The last APD calibration line of a run, if it has one with its data.
const RecordLine *ApdCalibration(const RunFile &file)
{
    // The last calibration line decides alone: if its data is empty the result is null, even when
    // an earlier one has data. The pointer leads into file.lines, so the file must outlive it.
    for (auto line = file.lines.rbegin(); line != file.lines.rend(); ++line)
        if (line->type == LineType::Step && line->step == "apd.calibration")
            return line->data.empty() ? nullptr : &*line;
    return nullptr;
}

// The latest APD calibrations' samples and fitted lines, as the station
// recorded them: the runs read from the latest back until enough are found.
json ApdFits(Database &db)
{
    json fits = json::array();
    Rows runs = db.Query("SELECT run_key, unit, run_id FROM runs "
                         "ORDER BY started DESC, run_id DESC");
    for (const Row &row : runs) {
        // Counts the calibrations kept, not the runs read: skipped runs do not use up the limit.
        // Bodies are fetched one run at a time, so none is loaded once it is reached.
        if (static_cast<std::int64_t>(fits.size()) == kApdRuns)
            break;
        Rows body = db.Query("SELECT body FROM run_lines WHERE run_key = $1", {row[0]});
        // Most runs have no calibration: they are not read line by line.
        if (body.empty() || AsText(body[0][0]).find("\"apd.calibration\"") == std::string::npos)
            continue;
        RunFile file = ParseRunFile(AsText(body[0][0]), AsText(row[2]));
        const RecordLine *line = ApdCalibration(file);
        if (line == nullptr)
            continue;
        // Parsed without exceptions: text that is not JSON gives a discarded value, which the
        // is_object test rejects.
        json data = json::parse(line->data, nullptr, false);
        if (!data.is_object() || !data.contains("samples") || !data["samples"].is_array())
            continue;
        json samples = json::array();
        for (const json &sample : data["samples"]) {
            auto temperature = NumberIn(sample, "temperature");
            auto code = NumberIn(sample, "apd_code");
            // A sample lacking either number is left out alone. A run left with no samples is
            // still added and counts towards the limit.
            if (temperature && code)
                samples.push_back({{"temperature", *temperature}, {"apd_code", *code}});
        }
        json fit = data.contains("fit") ? data["fit"] : json::object();
        auto slope = NumberIn(fit, "slope");
        auto intercept = NumberIn(fit, "intercept");
        // A slope without an intercept becomes null, but an intercept without a slope is kept, so
        // a slope that is not null means the line is complete.
        fits.push_back({{"unit", AsText(row[1])},
                        {"run", AsText(row[2])},
                        {"samples", samples},
                        {"slope", slope && intercept ? json(*slope) : json(nullptr)},
                        {"intercept", intercept ? json(*intercept) : json(nullptr)}});
    }
    return fits;
}

std::string Escape(const std::string &text)
{
    std::string out;
    // One pass over the input, so the ampersands of added entities are not escaped again.
    // Apostrophes pass unchanged: the result fits text and double-quoted attributes only.
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CellText(const Value &value)
{
    if (auto number = std::get_if<double>(&value))
        return FormatNumber(*number);
    return AsText(value);
}

std::string HtmlTable(const Table &table)
{
    std::string html = "<table><tr>";
    for (const std::string &column : table.columns)
        html += "<th>" + Escape(column) + "</th>";
    html += "</tr>\n";
    for (const Row &row : table.rows) {
        html += "<tr>";
        for (const Value &value : row) {
            std::string text = CellText(value);
            // The cell's text doubles as its CSS class. Only an exact match counts, so no other
            // text reaches the attribute.
            bool verdict = text == "pass" || text == "fail";
            html += (verdict ? "<td class=\"" + text + "\">" : std::string("<td>")) + Escape(text) +
                    "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

std::string UnitTables(Database &db, std::size_t max_units)
{
    // Units last tested at the same time are ordered by name, which keeps the choice at the limit
    // stable. Each unit chosen costs one ShowQuery, so max_units bounds both the work and the page
    // size.
    Rows units = db.Query("SELECT unit FROM unit_stages GROUP BY unit "
                          "ORDER BY max(last_t) DESC, unit LIMIT $1",
                          {std::int64_t(max_units)});
    Rows count = db.Query("SELECT count(DISTINCT unit) FROM unit_stages");
    std::string html = "<p class=\"meta\">" + std::to_string(units.size()) + " of " +
                       std::to_string(AsInteger(count[0][0])) +
                       " units, most recently tested first.</p>\n";
    for (const Row &unit : units) {
        Table show = ShowQuery(db, AsText(unit[0]));
        html += "<details><summary>" + Escape(AsText(unit[0])) + "</summary>\n" + HtmlTable(show) +
                "</details>\n";
    }
    return html;
}

// JSON inside a <script> element: no "</script>" or "<!--" can end it early.
std::string ScriptJson(const json &data)
{
    // The replace handler substitutes invalid UTF-8; the default one would throw, and one damaged
    // text would cost the whole page.
    std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string BuildHtmlPage(Database &db, std::size_t max_units)
{
    Table pareto = ParetoQuery(db, "");
    Table steps, measurements;
    steps.columns = measurements.columns = pareto.columns;
    // Both tables keep the query's order and column names; a row not marked as a step counts as a
    // measurement.
    for (const Row &row : pareto.rows)
        (AsText(row[0]) == "step" ? steps : measurements).rows.push_back(row);
    json pareto_measurements = Objects(measurements);
    // Both columns must exist and hold text: operator[] adds a null for a missing key, and
    // get<std::string> throws on null.
    for (json &row : pareto_measurements)
        row["label"] = row["step"].get<std::string>() + " " + row["measurement"].get<std::string>();

    json data = {
        {"yield_day", Yields(db, YieldBy::Day)}, {"yield_station", Yields(db, YieldBy::Station)},
        {"pareto_steps", Objects(steps)},        {"pareto_measurements", pareto_measurements},
        {"histograms", Histograms(db)},          {"apd", ApdFits(db)}};

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<title>Production report</title>\n<style>";
    html += PageStyle();
    html += "</style>\n";
    // Errors of the scripts below are kept for whoever checks the page.
    html += "<script>window.fctErrors = []; window.addEventListener('error', function (e) "
            "{ window.fctErrors.push(String(e.message)); });</script>\n<script>";
    // The order matters: Vega-Lite builds on Vega, and the embed library uses both. Their text
    // goes in unescaped, so it must not contain a closing script tag.
    html += VegaScript();
    html += "</script>\n<script>";
    html += VegaLiteScript();
    html += "</script>\n<script>";
    html += VegaEmbedScript();
    html += "</script>\n</head>\n<body>\n<h1>Production report</h1>\n<p class=\"meta\">" +
            Escape(db.name()) + ", " + FormatUtcNow("%Y-%m-%d %H:%M UTC") + "</p>\n";
    html += "<h2>Yield</h2>\n<div class=\"grid\"><div id=\"yield-day\"></div>"
            "<div id=\"yield-station\"></div></div>\n"
            "<h2>Failures</h2>\n<div class=\"grid\"><div id=\"pareto-steps\"></div>"
            "<div id=\"pareto-measurements\"></div></div>\n"
            "<h2>Measurements</h2>\n<div class=\"grid\">\n";
    // The ids are array positions: three histograms give histogram-0 to histogram-2.
    for (std::size_t i = 0; i < data["histograms"].size(); ++i)
        html += "<div id=\"histogram-" + std::to_string(i) + "\"></div>\n";
    html += "</div>\n";
    // Without calibrations the element itself is missing too, not just its heading.
    if (!data["apd"].empty())
        html += "<h2>APD calibration</h2>\n<p class=\"meta\">The latest " +
                std::to_string(data["apd"].size()) + " calibrations.</p>\n<div id=\"apd\"></div>\n";
    html += "<h2>Units</h2>\n" + UnitTables(db, max_units);
    // A browser does not run a script element of this type; it only carries the data. It stands
    // before the page script so that it exists when that script runs.
    html += "<script type=\"application/json\" id=\"fct-data\">" + ScriptJson(data) +
            "</script>\n<script>";
    html += PageScript();
    html += "</script>\n</body></html>\n";
    return html;
}

void WriteHtmlPage(Database &db, const std::string &path, std::size_t max_units)
{
    // Built before the file is opened, so a query that throws leaves an existing page untouched
    // and no partial file behind.
    std::string page = BuildHtmlPage(db, max_units);
    std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << page;
        // Closed before the check because the last buffered bytes are written here, and a full
        // disk may show only now; the destructor would hide that. A failed open is caught by the
        // same check.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            throw std::runtime_error(path + ": cannot be written");
        }
    }
    // The partial file is in the same folder because rename cannot cross file systems. On POSIX it
    // replaces an existing page in one step.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error(path + ": cannot be written");
    }
}

} // namespace fctreport
