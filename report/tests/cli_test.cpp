// fctreport as the test engineer runs it: what it says about bad input and
// databases it cannot use, and its exit status.
#include "report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace
{

using namespace reporttest;

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A card with one good run and one whose third line lost a byte.
std::string GoodAndDamagedCard(const TempDir &dir)
{
    // The card holds two run files. WriteRun returns the path of the file it wrote, which is how
    // the second one can be damaged afterwards.
    std::string card = dir / "card";
    const std::string t = "2025-03-01T08:00:00.000Z";
    WriteRun(card, {"U1", "mainboard", "st-01", t, {Step("mb.usb", t, {})}}, std::string(32, '1'));
    std::string damaged =
        WriteRun(card,
                 {"U2",
                  "mainboard",
                  "st-01",
                  t,
                  {Step("mb.usb", t, {}), Step("mb.adc", t, {Window("adc", 0.25, 0.2, 0.3)})}},
                 std::string(32, '2'));
    std::string text = ReadText(damaged);
    std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
    text.erase(third + 30, 1);
    WriteText(damaged, text);
    return card;
}

TEST(Cli, DamagedLinesAndFilesAreNamedAndTheRestImported)
{
    TempDir dir;
    std::string card = GoodAndDamagedCard(dir);
    // The .jsonl ending gets this file picked up with the records; it counts among the 3 files
    // below but gives no run.
    WriteText(card + "/fct-records/2025-03/notes.jsonl", "lunch at noon\n");
    std::string db = dir / "r.sqlite";

    Program run = RunReport({"--db", db, "import", card});
    // Damage alone does not fail an import: the exit status stays 0 because runs were stored.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, "_" + std::string(32, '2') + ".jsonl:3: damaged line skipped: "))
        << run.err;
    EXPECT_TRUE(Has(run.err, "notes.jsonl: not a record file (line 1: no CRC member")) << run.err;
    EXPECT_TRUE(Has(run.out, "3 files: 2 runs new, 0 updated, 0 already imported")) << run.out;

    Program show = RunReport({"--db", db, "--csv", "show", "U2"});
    EXPECT_EQ(show.status, 0);
    EXPECT_TRUE(Has(show.out, "run,stage,station,started,run outcome,seq,step")) << show.out;
    EXPECT_TRUE(Has(show.out, ",mb.usb,")) << show.out;
    // mb.adc stood only on the damaged line, so the run is kept without that step.
    EXPECT_FALSE(Has(show.out, "mb.adc")) << show.out;
}

TEST(Cli, NothingToImportIsAFailure)
{
    TempDir dir;
    // The length is given because the text starts with a NUL byte; without it the string would end
    // up empty.
    WriteText(dir / "junk.jsonl", std::string("\0\1\2\3", 4));
    const std::vector<std::vector<std::string>> cases = {
        {dir / "junk.jsonl"}, {dir / "missing-folder"}, {dir / "empty-folder"}};
    // The list above holds only paths, so the folder can be made now; missing-folder is never
    // made.
    std::filesystem::create_directory(dir / "empty-folder");
    for (const auto &paths : cases) {
        std::vector<std::string> args = {"--db", dir / "r.sqlite", "import"};
        args.insert(args.end(), paths.begin(), paths.end());
        Program run = RunReport(args);
        EXPECT_EQ(run.status, 1) << paths[0];
        EXPECT_TRUE(Has(run.err, paths[0] + ": ")) << run.err;
    }
}

TEST(Cli, ADatabaseThatCannotBeUsedIsNamedWithoutItsPassword)
{
    TempDir dir;
    std::string card = GoodAndDamagedCard(dir);
    struct Case {
        std::vector<std::string> args;
        const char *said;
    };
    // The password is given once after the user name and once as a query parameter; each expected
    // text shows the URL with it cut out and the rest intact. The last two cases name a file that
    // does not exist: yield does not create it, and mode=ro keeps import from creating it.
    const Case cases[] = {
        {{"--db", "postgresql://fct:s3cret@/nowhere?host=" + dir.path() + "&port=1", "import",
          card},
         "postgresql://fct@/nowhere?host="},
        {{"--db", "postgres://fct@/nowhere?password=s3cret&host=" + dir.path(), "units"},
         "postgres://fct@/nowhere?host="},
        {{"--db", dir / "none.sqlite", "yield"}, "none.sqlite: no such database"},
        {{"--db", "file:" + (dir / "none.sqlite") + "?mode=ro", "import", card},
         "none.sqlite?mode=ro: cannot open"},
    };
    for (const Case &c : cases) {
        Program run = RunReport(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, c.said)) << run.err;
        // Both streams are searched, since the password must not show up in either.
        EXPECT_FALSE(Has(run.err + run.out, "s3cret")) << run.err;
    }
}

TEST(Cli, AReadOnlyOrLockedDatabaseIsReportedAndLeftAsItWas)
{
    TempDir dir;
    std::string card = GoodAndDamagedCard(dir);
    std::string db = dir / "r.sqlite";
    // Only U1 is imported here, so U2 is still new to the database and both later imports of the
    // whole card have something to write.
    ASSERT_EQ(RunReport({"--db", db, "import",
                         card + "/fct-records/2025-03/U1_20250301T080000Z_" + std::string(32, '1') +
                             ".jsonl"})
                  .status,
              0);

    Program read_only = RunReport({"--db", "file:" + db + "?mode=ro", "import", card});
    EXPECT_EQ(read_only.status, 1);
    EXPECT_TRUE(Has(read_only.err, "the database is read-only")) << read_only.err;
    // The same read-only address still answers a query; only the import is refused.
    Program units = RunReport({"--db", "file:" + db + "?mode=ro", "units"});
    EXPECT_EQ(units.status, 0) << units.err;
    EXPECT_TRUE(Has(units.out, "U1")) << units.out;

    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without any change having to be made.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Program locked = RunReport({"--db", db, "--lock-timeout", "0.2", "import", card});
    // The lock is held until RunReport has returned, so the importer can't get it by waiting, and
    // is let go before the checks.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(Has(locked.err, db + ": the database is locked by another program")) << locked.err;

    Program after = RunReport({"--db", db, "--csv", "units"});
    // Comparing the whole output shows that neither failed import left a trace: U2 is absent and
    // U1 still has one run.
    EXPECT_EQ(after.out, "unit,mainboard,runs,last\r\nU1,pass,1,2025-03-01T08:00:00.000Z\r\n");
}

} // namespace
