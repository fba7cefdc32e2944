// The page in a real browser: headless Chromium opens it from a file, as a
// USB stick would hand it over, draws every chart without an error, and the
// numbers the charts draw are the command line's.
#include "report/table.h"
#include "report/tests/headless_browser.h"
#include "report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using namespace reporttest;
using fctreport::GenerateUnit;
using fctreport::SyntheticOptions;
using nlohmann::json;

// The chart marks of every view: each bar's datum and each text by role.
const char *const kChartContents = R"((function () {
    var charts = {};
    Object.keys(window.fctCharts).forEach(function (id) {
        var chart = {bars: [], texts: {}};
        (function walk(mark) {
            (mark.items || []).forEach(function (item) {
                if (mark.marktype === 'rect' && mark.role === 'mark')
                    chart.bars.push(item.datum);
                if (mark.marktype === 'text')
                    (chart.texts[mark.role] = chart.texts[mark.role] || []).push(
                        [].concat(item.text).join(' '));
                (item.items || []).forEach(walk);
            });
        })(window.fctCharts[id].scenegraph().root);
        charts[id] = chart;
    });
    return JSON.stringify({charts: charts, errors: window.fctErrors});
})())";

using CsvRow = std::map<std::string, std::string>;

// Runs a query and returns its rows keyed by the header line's column names. Lines must end in
// CRLF, and fields are split at every comma, so a value may hold none of its own. A failed run is
// recorded as a test failure but does not stop the caller.
std::vector<CsvRow> Csv(const std::string &db, const std::vector<std::string> &query)
{
    std::vector<std::string> args = {"--db", db, "--csv"};
    args.insert(args.end(), query.begin(), query.end());
    Program run = RunReport(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> lines;
    for (std::size_t pos = 0, end; (end = run.out.find("\r\n", pos)) != std::string::npos;
         pos = end + 2) {
        std::vector<std::string> fields;
        std::string line = run.out.substr(pos, end - pos);
        for (std::size_t from = 0, comma;; from = comma + 1) {
            comma = line.find(',', from);
            // For the last field comma is npos, and substr cuts the huge length down to the rest
            // of the line. Empty fields are kept: "a,,3" gives "a", "" and "3".
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
        }
        lines.push_back(fields);
    }
    std::vector<CsvRow> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        CsvRow row;
        // Each row needs at least as many fields as the header. With no output at all the loop
        // does not run, and the result is empty.
        for (std::size_t c = 0; c < lines[0].size(); ++c)
            row[lines[0][c]] = lines[i][c];
        rows.push_back(row);
    }
    return rows;
}

// Formats a chart's number so that it can be compared as text with a CSV cell.
std::string Number(const json &value)
{
    return fctreport::FormatNumber(value.get<double>());
}

// Each of the command line's rows is one bar of the chart, none more.
void ExpectYieldBars(const json &chart, const std::string &db, const std::string &by)
{
    // Multisets leave the drawing order out of the comparison but still count a bar drawn twice.
    std::multiset<std::string> cli, drawn;
    for (const char *kind : {"first-pass", "final"}) {
        // The kind comes from the query and not from a column, so it is put in front of the row to
        // match the bar's own "kind".
        std::vector<std::string> query = {"yield", "--by", by};
        if (std::string(kind) == "first-pass")
            query.push_back("--first-pass");
        for (const CsvRow &row : Csv(db, query))
            cli.insert(std::string(kind) + " " + row.at(by) + " " + row.at("stage") + " " +
                       row.at("units") + " " + row.at("passed") + " " + row.at("yield %"));
    }
    for (const json &bar : chart["bars"])
        drawn.insert(bar["kind"].get<std::string>() + " " + bar[by].get<std::string>() + " " +
                     bar["stage"].get<std::string>() + " " + Number(bar["units"]) + " " +
                     Number(bar["passed"]) + " " + Number(bar["yield"]));
    // Two empty sets would be equal, so a query without rows has to fail here.
    EXPECT_FALSE(cli.empty());
    EXPECT_EQ(drawn, cli) << by;
}

// Builds a database from generated files, then compares what the page draws with what queries on
// the same database print. No expected figures are written down, so changing the generated data
// needs no new ones here.
TEST(Page, ChromiumDrawsEveryChartWithTheCommandLinesNumbers)
{
    TempDir dir;
    SyntheticOptions options;
    options.units = 120;
    options.days = 3;
    options.seed = 11;
    for (std::int64_t unit = 0; unit < options.units; ++unit)
        for (const auto &file : GenerateUnit(options, unit))
            WriteText(dir / ("card/" + file.relative_path), file.text);
    std::string db = dir / "results.sqlite";
    ASSERT_EQ(RunReport({"--db", db, "import", dir / "card"}).status, 0);
    Program html = RunReport({"--db", db, "html", dir / "report.html"});
    ASSERT_EQ(html.status, 0) << html.err;

    // Declared after dir and therefore destroyed first: the browser, whose profile and log lie in
    // dir, has ended before dir goes.
    HeadlessBrowser browser(dir.path());
    browser.Open("file://" + (dir / "report.html"), 1280, 1000);
    // While the page loads document.body may still be null; the && keeps that from throwing in the
    // page.
    ASSERT_TRUE(
        browser.WaitFor("document.body && document.body.dataset.ready", std::chrono::seconds(90)));
    // Any non-empty string ends the wait, even "0", so the exact value is checked separately.
    EXPECT_EQ(browser.Evaluate("document.body.dataset.ready"), "1");
    json page = json::parse(browser.Evaluate(kChartContents).get<std::string>());
    EXPECT_TRUE(page["errors"].empty()) << page["errors"].dump();
    // Read after the Evaluate calls, which also take in the events that arrived before their
    // replies.
    EXPECT_TRUE(browser.problems().empty()) << ::testing::PrintToString(browser.problems());

    const json &charts = page["charts"];
    ExpectYieldBars(charts["yield-day"], db, "day");
    ExpectYieldBars(charts["yield-station"], db, "station");

    // Vectors, unlike the multisets for yield, compare the order as well: a cumulative share only
    // makes sense in sequence.
    std::vector<std::string> cli_steps, drawn_steps;
    for (const CsvRow &row : Csv(db, {"pareto"}))
        if (row.at("kind") == "step")
            cli_steps.push_back(row.at("step") + " " + row.at("failures") + " " +
                                row.at("cumulative %"));
    for (const json &bar : charts["pareto-steps"]["bars"])
        drawn_steps.push_back(bar["step"].get<std::string>() + " " + Number(bar["failures"]) + " " +
                              Number(bar["cumulative"]));
    EXPECT_FALSE(cli_steps.empty());
    EXPECT_EQ(drawn_steps, cli_steps);

    // Each histogram: its title names the measurement; its bars hold every
    // value the Cpk counted, and it shows the command line's Cpk.
    int histograms = 0;
    for (auto it = charts.begin(); it != charts.end(); ++it) {
        if (it.key().rfind("histogram-", 0) != 0)
            continue;
        ++histograms;
        std::string title = it.value()["texts"]["title-text"][0];
        // The title is split at its first space, so the name may hold more: "S1 V out" gives step
        // "S1" and name "V out".
        std::string step = title.substr(0, title.find(' '));
        std::string name = title.substr(title.find(' ') + 1);
        std::int64_t drawn = 0;
        for (const json &bar : it.value()["bars"])
            drawn += bar["count"].get<std::int64_t>();
        std::int64_t counted = 0;
        // Points into cpk, which is why the query's result is kept in a variable that outlives the
        // loop.
        const CsvRow *most = nullptr;
        std::vector<CsvRow> cpk = Csv(db, {"cpk", name});
        for (const CsvRow &row : cpk)
            if (row.at("step") == step) {
                // A step may have several rows for one name: with n of 70 and 50, the bars must
                // add up to 120, and the Cpk shown must be that of the row with 70. On a tie the
                // first row stays.
                counted += std::stoll(row.at("n"));
                if (!most || std::stoll(row.at("n")) > std::stoll(most->at("n")))
                    most = &row;
            }
        ASSERT_NE(most, nullptr) << title;
        EXPECT_EQ(drawn, counted) << title;
        std::string shown = it.value()["texts"]["mark"][0];
        // An empty cell in the CSV appears as "-" in the chart. Of the chart's text only the part
        // before the first comma is compared.
        std::string cpk_text = most->at("cpk").empty() ? "-" : most->at("cpk");
        EXPECT_EQ(shown.substr(0, shown.find(',')), "Cpk " + cpk_text) << title;
    }
    // Without this the loop above would pass on a page with no histograms.
    EXPECT_GT(histograms, 20);
    // This chart's values are not compared; having axis titles shows that it was drawn.
    EXPECT_GT(charts["apd"]["texts"]["axis-title"].size(), 0u);

    // The screenshot is taken only when the variable is set, and its value is the path to write
    // to.
    const char *shot = std::getenv("FCT_REPORT_SCREENSHOT");
    if (shot != nullptr)
        WriteText(shot, browser.Screenshot(1280, 1500));
}

} // namespace
