// Import and queries against a real database on each backend: SQLite in a
// file, and PostgreSQL on the server the CTest fixture started.
#include "report/importer.h"
#include "report/queries.h"
#include "report/record_crc.h"
#include "report/run_file.h"
#include "report/run_store.h"
#include "report/schema.h"
#include "report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace
{

using namespace fctreport;
using namespace reporttest;

class Backend : public ::testing::TestWithParam<std::string>
{
  protected:
    Backend() : database_(GetParam(), dir_) {}

    ImportTotals Import(const std::vector<std::string> &paths)
    {
        messages_.str("");
        return ImportPaths(*db(), paths, messages_);
    }

    Database *db()
    {
        if (!db_)
            db_ = database_.Open();
        return db_.get();
    }

    std::int64_t Count(const std::string &sql) { return AsInteger(db()->Query(sql).at(0).at(0)); }

    std::string card() const { return dir_ / "card"; }

    TempDir dir_;
    FreshDatabase database_;
    std::unique_ptr<Database> db_;
    std::ostringstream messages_;
};

const char *const kDay1 = "2025-03-01T08:00:00.000Z";
const char *const kDay2 = "2025-03-02T08:00:00.000Z";

std::string Id(int n)
{
    char text[33];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

std::string At(const char *day, int second)
{
    std::string t = day;
    char seconds[3];
    std::snprintf(seconds, sizeof seconds, "%02d", second);
    return t.replace(17, 2, seconds);
}

// Three units at the main board, one of them also at the optical stage:
//   U1: fails TP97 on day 1 at st-01, passes on day 2 at st-02;
//   U2: passes on day 1 at st-01, after failing the ADC once in the run;
//   U3: cut off on day 1 at st-02 after failing the ADC;
//   U1 optical: passes on day 2.
void WriteShift(const std::string &card)
{
    WriteRun(card,
             {"U1",
              "mainboard",
              "st-01",
              kDay1,
              {Step("mb.voltage", At(kDay1, 5), {Window("TP97", 3.62, 3.1, 3.5)}),
               Step("mb.adc", At(kDay1, 6), {Window("adc", 0.25, 0.2, 0.3)})}},
             Id(1));
    WriteRun(card,
             {"U1",
              "mainboard",
              "st-02",
              kDay2,
              {Step("mb.voltage", At(kDay2, 5), {Window("TP97", 3.30, 3.1, 3.5)}),
               Step("mb.adc", At(kDay2, 6), {Window("adc", 0.26, 0.2, 0.3)})}},
             Id(2));
    WriteRun(card,
             {"U2",
              "mainboard",
              "st-01",
              At(kDay1, 30),
              {Step("mb.voltage", At(kDay1, 35), {Window("TP97", 3.28, 3.1, 3.5)}),
               Step("mb.adc", At(kDay1, 36), {Window("adc", 0.31, 0.2, 0.3)}),
               Step("mb.adc", At(kDay1, 37), {Window("adc", 0.24, 0.2, 0.3)})}},
             Id(3));
    RunSpec cut{"U3",
                "mainboard",
                "st-02",
                At(kDay1, 40),
                {Step("mb.voltage", At(kDay1, 45), {Window("TP97", 3.34, 3.1, 3.5)}),
                 Step("mb.adc", At(kDay1, 46), {Window("adc", 0.33, 0.2, 0.3)})}};
    cut.ended = false;
    WriteRun(card, cut, Id(4));
    WriteRun(card,
             {"U1",
              "optical",
              "st-01",
              At(kDay2, 50),
              {Step("opm.temperature", At(kDay2, 55), {Window("temperature", 25.5, 0, 50)})}},
             Id(5));
}

// Every run's kept lines, read back through the record reader.
std::vector<RunFile> Bodies(Database &db)
{
    std::vector<RunFile> bodies;
    for (const Row &row : db.Query("SELECT r.run_id, b.body FROM runs r "
                                   "JOIN run_lines b ON b.run_key = r.run_key ORDER BY r.run_id"))
        bodies.push_back(ParseRunFile(AsText(row[1]), AsText(row[0])));
    return bodies;
}

std::size_t LineCount(const std::vector<RunFile> &files)
{
    std::size_t lines = 0;
    for (const RunFile &file : files) {
        EXPECT_TRUE(file.problems.empty() && file.refused.empty()) << file.path;
        lines += file.lines.size();
    }
    return lines;
}

std::vector<std::string> Cells(const Table &table)
{
    std::vector<std::string> cells;
    for (const Row &row : table.rows) {
        std::string line;
        for (const Value &value : row)
            line += (line.empty() ? "" : "|") + (std::holds_alternative<double>(value)
                                                     ? FormatNumber(AsNumber(value))
                                                     : AsText(value));
        cells.push_back(line);
    }
    return cells;
}

// Every yield as a scan of the unit stages counts it.
void ExpectYieldsAsTheUnitStagesCount(Database &db)
{
    const std::pair<YieldBy, const char *> groupings[] = {{YieldBy::Stage, ""},
                                                          {YieldBy::Day, "day, "},
                                                          {YieldBy::Station, "station, "},
                                                          {YieldBy::Software, "software, "}};
    for (const auto &[by, group] : groupings)
        for (const char *judged : {"first_", "last_"}) {
            std::string keys = (*group ? judged + std::string(group) : "") + "stage";
            Table scan;
            for (const Row &r : db.Query("SELECT " + keys + ", count(*), sum(CASE WHEN " + judged +
                                         "outcome = 'pass' THEN 1 ELSE 0 END) FROM unit_stages "
                                         "GROUP BY " +
                                         keys + " ORDER BY " + keys)) {
                Row row(r.begin(), r.end() - 2);
                std::int64_t units = AsInteger(r[r.size() - 2]), passed = AsInteger(r.back());
                row.insert(row.end(), {units, passed, units - passed,
                                       std::round(10000.0 * static_cast<double>(passed) /
                                                  static_cast<double>(units)) /
                                           100});
                scan.rows.push_back(row);
            }
            EXPECT_EQ(Cells(YieldQuery(db, by, std::string(judged) == "first_")), Cells(scan))
                << keys;
        }
}

TEST_P(Backend, YieldsCountEachUnitOnceByItsFirstOrLastRun)
{
    WriteShift(card());
    ASSERT_EQ(Import({card()}).runs_new, 5u) << messages_.str();

    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Stage, false)),
              (std::vector<std::string>{"mainboard|3|2|1|66.67", "optical|1|1|0|100"}));
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Stage, true)),
              (std::vector<std::string>{"mainboard|3|1|2|33.33", "optical|1|1|0|100"}));
    // First-pass by the first run's day and station, final by the last run's.
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Day, true)),
              (std::vector<std::string>{"2025-03-01|mainboard|3|1|2|33.33",
                                        "2025-03-02|optical|1|1|0|100"}));
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Station, false)),
              (std::vector<std::string>{"st-01|mainboard|1|1|0|100", "st-01|optical|1|1|0|100",
                                        "st-02|mainboard|2|1|1|50"}));
}

TEST_P(Backend, TheParetoCountsAStepsLastOutcomeInItsRun)
{
    WriteShift(card());
    Import({card()});
    // U2's ADC failed and then passed in the same run: not a failure.
    EXPECT_EQ(Cells(ParetoQuery(*db(), "")),
              (std::vector<std::string>{"step|mb.adc||1|50|50", "step|mb.voltage||1|50|100",
                                        "measurement|mb.adc|adc|1|50|50",
                                        "measurement|mb.voltage|TP97|1|50|100"}));
    EXPECT_TRUE(ParetoQuery(*db(), "optical").rows.empty());
}

TEST_P(Backend, CpkIsTakenAgainstTheRecordsLimits)
{
    WriteShift(card());
    Import({card()});
    Table cpk = CpkQuery(*db(), "TP97");
    ASSERT_EQ(cpk.rows.size(), 1u);
    const double values[] = {3.62, 3.30, 3.28, 3.34};
    double mean = (3.62 + 3.30 + 3.28 + 3.34) / 4;
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    double sigma = std::sqrt(squares / 3);
    const Row &row = cpk.rows[0];
    EXPECT_EQ(AsInteger(row[5]), 4);
    EXPECT_NEAR(AsNumber(row[6]), mean, 1e-12);
    EXPECT_NEAR(AsNumber(row[7]), sigma, 1e-12);
    EXPECT_NEAR(AsNumber(row[8]), std::min(3.5 - mean, mean - 3.1) / (3 * sigma), 1e-9);
}

TEST_P(Backend, UnitsShowAndLimitsAnswerFromTheSameRuns)
{
    WriteShift(card());
    Import({card()});
    EXPECT_EQ(Cells(UnitsQuery(*db())),
              (std::vector<std::string>{"U1|pass|pass|3|2025-03-02T08:00:55.000Z",
                                        "U2|pass|-|1|2025-03-01T08:00:37.000Z",
                                        "U3|fail|-|1|2025-03-01T08:00:46.000Z"}));
    Table show = ShowQuery(*db(), "U3");
    ASSERT_EQ(show.rows.size(), 2u);
    EXPECT_EQ(AsText(show.rows[1][4]), "fail (cut off)");
    EXPECT_EQ(AsText(show.rows[1][11]), "0.2 < x < 0.3");
    EXPECT_THROW(ShowQuery(*db(), "nobody"), DatabaseError);
    EXPECT_EQ(Cells(LimitsQuery(*db())).size(), 2u); // one limits file, two stages
}

TEST_P(Backend, ImportingAgainAddsNothingAndALaterCopyCompletesACutOffRun)
{
    RunSpec spec{"U9",
                 "mainboard",
                 "st-01",
                 kDay1,
                 {Step("mb.voltage", At(kDay1, 5), {Window("TP97", 3.3, 3.1, 3.5)}),
                  Step("mb.adc", At(kDay1, 6), {Window("adc", 0.4, 0.2, 0.3)}),
                  Step("mb.adc", At(kDay1, 7), {Window("adc", 0.25, 0.2, 0.3)})}};
    std::string path = WriteRun(dir_ / "full", spec, Id(9));
    std::string full = ReadText(path);
    // The card's copy as the power cut left it: three lines (the ADC's
    // failure the last) and half a fourth.
    std::size_t third_end = full.find('\n', full.find('\n', full.find('\n') + 1) + 1);
    std::string cut = full.substr(0, third_end + 40);
    WriteText(dir_ / "cut/run.jsonl", cut);

    ImportTotals first = Import({dir_ / "cut"});
    EXPECT_EQ(first.runs_new, 1u);
    EXPECT_EQ(first.damaged_lines, 1u);
    EXPECT_NE(messages_.str().find("run.jsonl:4: damaged line skipped: torn last line"),
              std::string::npos)
        << messages_.str();
    EXPECT_EQ(Cells(UnitsQuery(*db()))[0].substr(0, 7), "U9|fail");
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Stage, false)),
              std::vector<std::string>{"mainboard|1|0|1|0"});
    EXPECT_EQ(
        Cells(ParetoQuery(*db(), "mainboard")),
        (std::vector<std::string>{"step|mb.adc||1|100|100", "measurement|mb.adc|adc|1|100|100"}));

    ImportTotals second = Import({path});
    EXPECT_EQ(second.runs_updated, 1u);
    EXPECT_EQ(second.lines_added, 2u);
    ImportTotals third = Import({dir_ / "cut", path});
    EXPECT_EQ(third.runs_unchanged, 2u);
    EXPECT_EQ(third.lines_added, 0u);

    EXPECT_EQ(Count("SELECT count(*) FROM runs"), 1);
    // The lines as read, in sequence order, each once: the file again.
    EXPECT_EQ(AsText(db()->Query("SELECT body FROM run_lines").at(0).at(0)), full);
    // Each measurement counted once, by the import that stored its line.
    EXPECT_EQ(Count("SELECT sum(n) FROM measurement_sums"), 3);
    EXPECT_EQ(Cells(UnitsQuery(*db()))[0].substr(0, 7), "U9|pass");
    // The unit judged anew: counted as passed, no longer as failed.
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Stage, false)),
              std::vector<std::string>{"mainboard|1|1|0|100"});
    EXPECT_EQ(Cells(YieldQuery(*db(), YieldBy::Day, true)),
              std::vector<std::string>{"2025-03-01|mainboard|1|1|0|100"});
    // The ADC's failure was retried within the run: its last line passed.
    EXPECT_TRUE(ParetoQuery(*db(), "").rows.empty());
    EXPECT_TRUE(ParetoQuery(*db(), "mainboard").rows.empty());
}

// The runs stored before a refused one, in the same batch of one commit,
// are kept; the refused run alone is reported, and a later import adds it.
TEST_P(Backend, ARunTheDatabaseRefusesCostsNoOtherRun)
{
    WriteShift(card());
    MigrateSchema(*db());
    if (GetParam() == "sqlite") {
        db()->Execute("CREATE TRIGGER refuse BEFORE INSERT ON runs WHEN NEW.unit = 'U2' "
                      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    } else {
        db()->Execute("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                      "RAISE EXCEPTION 'refused by the test'; END $$ LANGUAGE plpgsql");
        db()->Execute("CREATE TRIGGER refuse BEFORE INSERT ON runs FOR EACH ROW "
                      "WHEN (NEW.unit = 'U2') EXECUTE FUNCTION refuse()");
    }
    ImportTotals first = Import({card()});
    EXPECT_EQ(first.runs_new, 4u) << messages_.str();
    EXPECT_EQ(first.problems, 1u);
    // Nothing of U2's measurements is counted, nor twice those of the runs
    // stored again.
    EXPECT_EQ(Cells(CpkQuery(*db(), "TP97"))[0].substr(0, 28), "mb.voltage|TP97|V|3.1|3.5|3|");
    std::string messages = messages_.str();
    std::size_t refused = messages.find("not imported: ");
    ASSERT_NE(refused, std::string::npos) << messages;
    EXPECT_NE(messages.rfind("/U2_", refused), std::string::npos) << messages;
    EXPECT_EQ(messages.find("not imported: ", refused + 1), std::string::npos) << messages;
    EXPECT_EQ(Count("SELECT count(*) FROM runs"), 4);

    db()->Execute("DROP TRIGGER refuse" + std::string(GetParam() == "sqlite" ? "" : " ON runs"));
    ImportTotals second = Import({card()});
    EXPECT_EQ(second.runs_new, 1u);
    EXPECT_EQ(second.runs_unchanged, 4u);
    EXPECT_EQ(Count("SELECT count(*) FROM runs"), 5);
    EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT unit, stage FROM runs) s"),
              Count("SELECT count(*) FROM unit_stages"));
    EXPECT_EQ(Count("SELECT sum(n) FROM measurement_sums"), 10);
}

TEST_P(Backend, TextFromTheRecordsIsStoredAsItStandsNeverAsSql)
{
    std::string hostile = "x'); DROP TABLE runs; --";
    RecordLine step = Step(hostile, At(kDay1, 5), {Window("it's \"quoted\"", 1, 0, 2)});
    step.text = "O'Brien; DELETE FROM lines";
    WriteRun(card(), {"U1", "mainboard", "st-01", kDay1, {step}}, Id(1));
    Import({card()});
    std::vector<RunFile> bodies = Bodies(*db());
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_EQ(bodies[0].lines.size(), 3u);
    EXPECT_EQ(bodies[0].lines[1].step, hostile);
    EXPECT_EQ(bodies[0].lines[1].text, "O'Brien; DELETE FROM lines");
    EXPECT_EQ(AsText(ShowQuery(*db(), "U1").rows.at(0).at(6)), hostile);
    EXPECT_EQ(CpkQuery(*db(), "it's \"quoted\"").rows.size(), 1u);
}

// A text member a line may leave out is stored empty, as the station's empty
// text would be, never as NULL.
TEST_P(Backend, AnOptionalTextLeftOutIsStoredEmpty)
{
    std::string head = R"({"run":")" + Id(1) + R"(","t":"2025-03-01T08:00:00.000Z",)";
    std::string start = head + R"("type":"run_start","seq":0,"schema":1,"unit":"U1","serial":"U1",)"
                               R"("stage":"mainboard","station":"st-01","software":{},"limits":{})";
    std::string end = head + R"("type":"run_end","seq":1,"outcome":"pass","failed":[])";
    WriteText(card() + "/U1_20250301T080000Z_" + Id(1) + ".jsonl",
              SealLine(start) + "\n" + SealLine(end) + "\n");
    Import({card()});
    EXPECT_EQ(Count("SELECT count(*) FROM runs WHERE software_name = '' AND software_version = '' "
                    "AND software_build = '' AND limits_name = '' AND limits_version = '' AND "
                    "limits_sha256 = '' AND end_reason = ''"),
              1);
}

TEST_P(Backend, ADatabaseFromANewerFctreportIsRefused)
{
    MigrateSchema(*db());
    MigrateSchema(*db()); // again: nothing to do
    EXPECT_EQ(Count("SELECT count(*) FROM schema_migrations"), LatestSchemaVersion());
    db()->Execute("INSERT INTO schema_migrations (version, name, applied) VALUES ($1, 'x', 'y')",
                  {std::int64_t(LatestSchemaVersion() + 1)});
    try {
        RequireSchema(*db(), true);
        FAIL() << "a newer schema was taken";
    } catch (const DatabaseError &error) {
        EXPECT_NE(std::string(error.what()).find("newer than this fctreport's"), std::string::npos);
    }
}

// The answers the version-1 tables gave: every unit's steps and
// measurements (the old join), and each measurement's n, mean and sample
// sigma per step and limits over its rows (two passes, exact).
std::vector<std::string> OldShow(Database &db, const std::string &unit)
{
    Table table;
    for (const Row &r : db.Query(
             "SELECT r.run_id, l.seq, l.step, l.outcome, m.name, m.value, m.text, m.unit, m.low, "
             "m.high, m.low_inclusive, m.high_inclusive, m.outcome "
             "FROM runs r LEFT JOIN lines l ON l.run_key = r.run_key AND l.type = 'step' "
             "LEFT JOIN measurements m ON m.run_key = l.run_key AND m.seq = l.seq "
             "WHERE r.unit = $1 ORDER BY r.started, r.run_id, l.seq, m.idx",
             {unit}))
        table.rows.push_back({r[0], r[1], r[2], r[3], r[4], IsNull(r[5]) ? r[6] : r[5], r[7],
                              LimitsText(r[8], r[9], AsInteger(r[10]) != 0, AsInteger(r[11]) != 0),
                              r[12]});
    return Cells(table);
}

std::vector<std::string> NewShow(Database &db, const std::string &unit)
{
    Table table = ShowQuery(db, unit);
    for (Row &row : table.rows)
        row = {row[0], row[5], row[6], row[7], row[8], row[9], row[10], row[11], row[12]};
    return Cells(table);
}

struct Stats {
    std::int64_t n;
    double mean, sigma;
};

// Two passes over the values themselves.
Stats Direct(const std::vector<double> &values)
{
    double mean = 0, squares = 0;
    for (double v : values)
        mean += v / static_cast<double>(values.size());
    for (double v : values)
        squares += (v - mean) * (v - mean);
    auto n = static_cast<std::int64_t>(values.size());
    return {n, mean, n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : 0};
}

std::map<std::string, Stats> OldCpk(Database &db, const std::string &name)
{
    std::map<std::string, std::vector<double>> values;
    for (const Row &r : db.Query("SELECT step, low, high, value FROM measurements "
                                 "WHERE name = $1 AND value IS NOT NULL",
                                 {name}))
        values[AsText(r[0]) + "|" + AsText(r[1]) + "|" + AsText(r[2])].push_back(AsNumber(r[3]));
    std::map<std::string, Stats> stats;
    for (const auto &[limits, list] : values)
        stats[limits] = Direct(list);
    return stats;
}

std::map<std::string, Stats> NewCpk(Database &db, const std::string &name)
{
    std::map<std::string, Stats> stats;
    for (const Row &r : CpkQuery(db, name).rows)
        stats[AsText(r[0]) + "|" + AsText(r[3]) + "|" + AsText(r[4])] = {
            AsInteger(r[5]), AsNumber(r[6]), IsNull(r[7]) ? 0 : AsNumber(r[7])};
    return stats;
}

// A database an earlier fctreport made (schema version 1, report/tests/
// schema_v1.sql: eleven runs that version imported, with retests, a cut-off
// and a resumed run, a damaged run_start and a damaged step, APD data) is
// upgraded by the next program that opens it, and answers as before: its
// lines become record lines again (each with its CRC) kept in one row a run,
// and the sums give the Cpk that the rows of every measurement gave.
TEST_P(Backend, AnEarlierSchemaIsUpgradedAndAnswersAsBefore)
{
    MigrateSchema(*db(), 1);
    std::istringstream fixture(ReadText(FCT_REPORT_TEST_DIR "/schema_v1.sql"));
    for (std::string line; std::getline(fixture, line);)
        if (line.rfind("INSERT", 0) == 0)
            db()->Execute(line);
    MigrateSchema(*db(), 3); // the Pareto's failures, as version 3 took them
    Rows units = db()->Query("SELECT DISTINCT unit FROM runs WHERE unit IS NOT NULL");
    Rows names = db()->Query("SELECT DISTINCT name FROM measurements WHERE value IS NOT NULL");
    ASSERT_EQ(units.size(), 7u);
    auto answers = [&] {
        std::vector<std::string> all;
        for (const Table &table : {UnitsQuery(*db()), ParetoQuery(*db(), ""),
                                   ParetoQuery(*db(), "optical"), LimitsQuery(*db())})
            for (const std::string &cells : Cells(table))
                all.push_back(cells);
        return all;
    };
    std::vector<std::string> before = answers();
    std::map<std::string, std::vector<std::string>> shown;
    for (const Row &unit : units)
        shown[AsText(unit[0])] = OldShow(*db(), AsText(unit[0]));
    std::map<std::string, std::map<std::string, Stats>> cpk;
    for (const Row &name : names)
        cpk[AsText(name[0])] = OldCpk(*db(), AsText(name[0]));
    std::int64_t lines = Count("SELECT count(*) FROM lines");
    std::int64_t values = Count("SELECT count(value) FROM measurements");
    db_.reset();

    RequireSchema(*db(), true);
    EXPECT_EQ(Count("SELECT max(version) FROM schema_migrations"), LatestSchemaVersion());
    EXPECT_THROW(db()->Query("SELECT count(*) FROM lines"), DatabaseError);
    std::vector<RunFile> bodies = Bodies(*db());
    EXPECT_EQ(static_cast<std::int64_t>(LineCount(bodies)), lines);
    EXPECT_EQ(Count("SELECT sum(n) FROM measurement_sums"), values);
    // Each run offered again as it is kept adds nothing: its row says which
    // lines it has, gaps and all (its third line was damaged).
    EXPECT_EQ(AsText(db()->Query("SELECT seqs FROM runs WHERE run_id = $1",
                                 {std::string("01196ddd2d4e128917a7658ba3a471b2")})
                         .at(0)
                         .at(0))
                  .substr(0, 6),
              "0-1,3-");
    EXPECT_EQ(Count("SELECT count(*) FROM runs WHERE seqs IS NULL"), 0);
    {
        RunStore store(*db());
        for (const RunFile &body : bodies)
            EXPECT_EQ(store.Store(body).result, StoreResult::Unchanged) << body.path;
    }
    EXPECT_EQ(Count("SELECT sum(n) FROM measurement_sums"), values);
    EXPECT_EQ(answers(), before);
    // The unit stages are as they were: the yields are what the old query
    // counted of them.
    ExpectYieldsAsTheUnitStagesCount(*db());
    for (const auto &[unit, rows] : shown)
        EXPECT_EQ(NewShow(*db(), unit), rows) << unit;
    for (const auto &[name, old] : cpk) {
        std::map<std::string, Stats> now = NewCpk(*db(), name);
        ASSERT_EQ(now.size(), old.size()) << name;
        for (const auto &[limits, stats] : old) {
            const Stats &merged = now[limits];
            EXPECT_EQ(merged.n, stats.n) << name << " " << limits;
            EXPECT_NEAR(merged.mean, stats.mean, 1e-12 * (1 + std::fabs(stats.mean))) << name;
            EXPECT_NEAR(merged.sigma, stats.sigma, 1e-9 * (1 + stats.sigma)) << name;
        }
    }
}

// Importers started at once on the same cards, some on all of it, some on
// a part: every run once, every line once, and each unit's first and last
// run the same as the runs themselves say.
TEST_P(Backend, ConcurrentImportersNeitherDuplicateNorLoseARun)
{
    SyntheticOptions options;
    options.units = 40;
    options.seed = 7;
    std::size_t files = 0, lines = 0;
    std::vector<double> tp97;
    for (std::int64_t unit = 0; unit < options.units; ++unit)
        for (const auto &file : GenerateUnit(options, unit)) {
            std::string half = unit % 2 ? "odd" : "even";
            WriteText(dir_ / (half + "/" + file.relative_path), file.text);
            ++files;
            lines += file.lines;
            for (const RecordLine &line : ParseRunFile(file.text, file.relative_path).lines)
                for (const Measurement &m : line.measurements)
                    if (m.name == "TP97" && m.value)
                        tp97.push_back(*m.value);
        }
    MigrateSchema(*db()); // so the importers race on the runs, not on making the tables
    std::vector<int> importers;
    std::vector<std::vector<std::string>> targets = {{dir_ / "even", dir_ / "odd"},
                                                     {dir_ / "odd", dir_ / "even"},
                                                     {dir_ / "even"},
                                                     {dir_ / "odd"},
                                                     {dir_ / "even", dir_ / "odd"},
                                                     {dir_ / "odd"}};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::vector<std::string> args = {"--db", database_.target(), "import"};
        args.insert(args.end(), targets[i].begin(), targets[i].end());
        importers.push_back(StartReport(args, dir_ / ("importer" + std::to_string(i))));
    }
    for (std::size_t i = 0; i < importers.size(); ++i)
        EXPECT_EQ(WaitFor(importers[i]), 0)
            << ReadText(dir_ / ("importer" + std::to_string(i) + ".err"));

    EXPECT_EQ(Count("SELECT count(*) FROM runs"), static_cast<std::int64_t>(files));
    EXPECT_EQ(LineCount(Bodies(*db())), lines);
    EXPECT_EQ(Count("SELECT sum(lines) FROM runs"), static_cast<std::int64_t>(lines));
    // Every value counted once, whichever importer stored it, and the sums
    // of all their transactions merge to what the values themselves give.
    Stats direct = Direct(tp97);
    Table cpk = CpkQuery(*db(), "TP97");
    std::int64_t n = 0;
    for (const Row &row : cpk.rows)
        n += AsInteger(row[5]);
    EXPECT_EQ(n, direct.n);
    ASSERT_EQ(cpk.rows.size(), 1u);
    EXPECT_NEAR(AsNumber(cpk.rows[0][6]), direct.mean, 1e-12 * std::fabs(direct.mean));
    EXPECT_NEAR(AsNumber(cpk.rows[0][7]), direct.sigma, 1e-9 * direct.sigma);
    EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT unit, stage FROM runs) s"),
              Count("SELECT count(*) FROM unit_stages"));
    ExpectYieldsAsTheUnitStagesCount(*db());
    EXPECT_EQ(Count("SELECT count(*) FROM unit_stages u WHERE u.runs <> (SELECT count(*) FROM "
                    "runs r WHERE r.unit = u.unit AND r.stage = u.stage) OR u.first_run <> "
                    "(SELECT r.run_key FROM runs r WHERE r.unit = u.unit AND r.stage = u.stage "
                    "ORDER BY r.started, r.run_id LIMIT 1) OR u.last_run <> (SELECT r.run_key "
                    "FROM runs r WHERE r.unit = u.unit AND r.stage = u.stage ORDER BY r.started "
                    "DESC, r.run_id DESC LIMIT 1)"),
              0);
}

// Every import adds a sums row per kind (on PostgreSQL one a run): after
// an import a kind keeps few rows, with every value still in them.
TEST_P(Backend, SumsRowsAreFoldedAfterAnImportAndKeepEveryValue)
{
    SyntheticOptions options;
    options.units = 40;
    options.seed = 11;
    std::vector<double> tp97;
    for (std::int64_t unit = 0; unit < options.units; ++unit) {
        std::string card = dir_ / ("card" + std::to_string(unit));
        for (const auto &file : GenerateUnit(options, unit)) {
            WriteText(card + "/" + file.relative_path, file.text);
            for (const RecordLine &line : ParseRunFile(file.text, file.relative_path).lines)
                for (const Measurement &m : line.measurements)
                    if (m.name == "TP97" && m.value)
                        tp97.push_back(*m.value);
        }
        ImportTotals totals = Import({card});
        ASSERT_EQ(totals.problems, 0u) << messages_.str();
    }
    EXPECT_LT(Count("SELECT max(rows) FROM (SELECT count(*) AS rows FROM measurement_sums "
                    "GROUP BY kind_key) k"),
              16);
    EXPECT_EQ(Count("SELECT count(*) FROM measurement_sums WHERE length(vals) <> 16 * n"), 0);
    Stats direct = Direct(tp97);
    Table cpk = CpkQuery(*db(), "TP97");
    ASSERT_EQ(cpk.rows.size(), 1u);
    EXPECT_EQ(AsInteger(cpk.rows[0][5]), direct.n);
    EXPECT_NEAR(AsNumber(cpk.rows[0][6]), direct.mean, 1e-12 * std::fabs(direct.mean));
    EXPECT_NEAR(AsNumber(cpk.rows[0][7]), direct.sigma, 1e-9 * direct.sigma);
}

// Every import adds rows to the yields' counts (on PostgreSQL every run):
// once they are many more than their groups they are folded, and the
// yields stay what the unit stages say.
TEST_P(Backend, YieldCountsAreFoldedAndTheYieldsStay)
{
    for (int unit = 0; unit < 40; ++unit) {
        std::string card = dir_ / ("card" + std::to_string(unit));
        std::string name = "K" + std::to_string(unit);
        WriteRun(card, {name, "mainboard", "st-01", kDay1, {Step("s1", kDay1, {})}}, Id(unit));
        if (unit % 4 == 0) // judged again by a later run that fails
            WriteRun(card, {name, "mainboard", "st-01", kDay2, {Step("s1", kDay2, {}, "fail")}},
                     Id(1000 + unit));
        ASSERT_EQ(Import({card}).problems, 0u) << messages_.str();
    }
    EXPECT_LT(Count("SELECT count(*) FROM yield_counts"), 16);
    ExpectYieldsAsTheUnitStagesCount(*db());
}

// The end of an import takes the planner's statistics: it must wait for
// another importer's write lock as every run does, not give up at once.
TEST(SqliteImport, ItsStatisticsWaitForAnotherImportersWriteLock)
{
    TempDir dir;
    FreshDatabase database("sqlite", dir);
    auto importer = database.Open();
    MigrateSchema(*importer);
    RunStore store(*importer);
    SyntheticOptions options;
    options.units = 20;
    for (std::int64_t unit = 0; unit < options.units; ++unit)
        for (const auto &file : GenerateUnit(options, unit)) {
            std::string path = dir / file.relative_path;
            WriteText(path, file.text);
            store.Store(ReadRunFile(path));
        }

    auto other = database.Open();
    other->Begin();
    other->Execute("DELETE FROM schema_migrations WHERE version < 0"); // holds the write lock
    auto flushed = std::async(std::launch::async, [&importer] { importer->Flush(); });
    // The importer ends while the other still writes; whether the wait
    // starts before or after this, the flush must succeed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->Commit();
    EXPECT_NO_THROW(flushed.get());
    EXPECT_GT(AsInteger(other->Query("SELECT count(*) FROM sqlite_stat1").at(0).at(0)), 0);
}

// A query reads what was committed while an importer's batch is open, and
// the importer's commit waits for a query that is reading, not fails.
TEST(SqliteImport, AQueryReadsBetweenCommitsAndACommitWaitsForIt)
{
    TempDir dir;
    FreshDatabase database("sqlite", dir);
    auto importer = database.Open();
    MigrateSchema(*importer);
    EXPECT_NE(AsText(importer->Query("PRAGMA journal_mode").at(0).at(0)), "wal");
    RunStore store(*importer);
    RunSpec spec{"K1", "mainboard", "st-01", kDay1, {Step("s1", kDay1, {})}};
    std::string path = WriteRun(dir / "card", spec, Id(1));
    importer->BeginBatch();
    store.Store(ReadRunFile(path)); // in the batch, not committed yet

    auto reader = database.Open();
    EXPECT_EQ(AsInteger(reader->Query("SELECT count(*) FROM runs").at(0).at(0)), 0);
    reader->Execute("BEGIN");
    reader->Query("SELECT count(*) FROM runs");
    OpenOptions impatient;
    impatient.lock_timeout_ms = 0;
    auto other = OpenDatabase(database.target(), impatient);
    auto committed = std::async(std::launch::async, [&importer] { importer->EndBatch(); });
    // The commit announces that it waits: a new read that will not wait
    // is turned away.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool turned_away = false;
    while (!turned_away && std::chrono::steady_clock::now() < deadline) {
        try {
            other->Query("SELECT count(*) FROM runs");
            std::this_thread::yield();
        } catch (const DatabaseError &error) {
            turned_away = std::string(error.what()).find("locked") != std::string::npos;
        }
    }
    ASSERT_TRUE(turned_away) << "the commit never waited for the reader";
    EXPECT_EQ(committed.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    reader->Execute("COMMIT");
    EXPECT_NO_THROW(committed.get());
    EXPECT_EQ(AsInteger(reader->Query("SELECT count(*) FROM runs").at(0).at(0)), 1);
}

// A database an earlier fctreport left in WAL mode stays in it, and an
// import leaves its log folded in.
TEST(SqliteImport, ADatabaseInWalModeStaysInItWithItsLogFoldedIn)
{
    TempDir dir;
    FreshDatabase database("sqlite", dir);
    database.Open()->Execute("PRAGMA journal_mode=WAL");
    RunSpec spec{"K1", "mainboard", "st-01", kDay1, {Step("s1", kDay1, {})}};
    WriteRun(dir / "card", spec, Id(1));
    auto db = database.Open();
    std::ostringstream messages;
    ImportTotals totals = ImportPaths(*db, {dir / "card"}, messages);
    EXPECT_EQ(totals.runs_new, 1u) << messages.str();
    EXPECT_EQ(AsText(db->Query("PRAGMA journal_mode").at(0).at(0)), "wal");
    std::ifstream log(database.target() + "-wal", std::ios::ate);
    EXPECT_TRUE(!log || log.tellg() == 0) << "the log still holds the import";
}

INSTANTIATE_TEST_SUITE_P(Report, Backend, ::testing::ValuesIn(Backends()),
                         [](const auto &info) { return info.param; });

} // namespace
