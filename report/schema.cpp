#include "report/schema.h"

#include "report/schema_bodies.h"
#include "report/table.h"

#include <ctime>

namespace fctreport
{
namespace
{

struct Migration {
    int version;
    const char *name;
    std::vector<const char *> statements;
    // A step in C++ after the statements, and the statements after it.
    void (*convert)(Database &db) = nullptr;
    std::vector<const char *> after = {};
};

// {{KEY}} is each backend's own generated 64-bit key, {{ROW_KEY}} a 64-bit
// key given (on SQLite the row id itself); {{COMPACT}} keeps a SQLite table
// of small rows in its primary key's order, without a second copy of the key.
const std::vector<Migration> &Migrations()
{
    static const std::vector<Migration> migrations = {
        {1,
         "runs, lines, measurements, unit stages",
         {
             // One row per run (one unit at one stage), its summary
             // recomputed from its stored lines on every import.
             R"(CREATE TABLE runs (
                    run_key {{KEY}},
                    run_id TEXT NOT NULL UNIQUE,
                    unit TEXT,
                    serial TEXT,
                    anonymous INTEGER NOT NULL DEFAULT 0,
                    stage TEXT,
                    station TEXT,
                    software_name TEXT,
                    software_version TEXT,
                    software_build TEXT,
                    limits_name TEXT,
                    limits_version TEXT,
                    limits_sha256 TEXT,
                    operator TEXT,
                    started TEXT,
                    day TEXT,
                    last_t TEXT,
                    outcome TEXT,
                    end_reason TEXT,
                    lines BIGINT NOT NULL DEFAULT 0,
                    last_seq BIGINT NOT NULL DEFAULT -1,
                    resumed BIGINT NOT NULL DEFAULT 0,
                    source TEXT))",
             "CREATE INDEX runs_unit_stage ON runs (unit, stage, started, run_id)",
             "CREATE INDEX runs_limits ON runs (limits_sha256)",
             // Every good line, keyed by its run and sequence number, so an
             // import adds only the lines the database lacks.
             R"(CREATE TABLE lines (
                    run_key BIGINT NOT NULL,
                    seq BIGINT NOT NULL,
                    type TEXT NOT NULL,
                    t TEXT NOT NULL,
                    step TEXT,
                    started TEXT,
                    duration_ms BIGINT,
                    outcome TEXT,
                    is_last INTEGER NOT NULL DEFAULT 0,
                    text TEXT,
                    data TEXT,
                    PRIMARY KEY (run_key, seq)))",
             // The failures the Pareto counts: a step's last outcome in its
             // run (the index holds what the query tests: no table reads).
             "CREATE INDEX lines_failed ON lines (step, outcome, is_last) "
             "WHERE outcome = 'fail' AND is_last = 1",
             "CREATE INDEX lines_step ON lines (step) WHERE type = 'step' AND data IS NOT NULL",
             R"(CREATE TABLE measurements (
                    run_key BIGINT NOT NULL,
                    seq BIGINT NOT NULL,
                    idx INTEGER NOT NULL,
                    step TEXT NOT NULL,
                    name TEXT NOT NULL,
                    value DOUBLE PRECISION,
                    text TEXT,
                    unit TEXT,
                    low DOUBLE PRECISION,
                    high DOUBLE PRECISION,
                    low_inclusive INTEGER NOT NULL,
                    high_inclusive INTEGER NOT NULL,
                    outcome TEXT NOT NULL,
                    is_last INTEGER NOT NULL DEFAULT 0,
                    PRIMARY KEY (run_key, seq, idx)){{COMPACT}})",
             // Cpk and the histograms read only this index, in the order they
             // group. Within a measurement and its limits it follows the runs
             // as they come, so an import appends to it at one place a
             // measurement instead of all over a large index.
             "CREATE INDEX measurements_name ON measurements "
             "(name, step, low, high, run_key, value, unit)",
             // The failed measurements the Pareto counts (of a step's last
             // line in its run), grouped as it counts them.
             "CREATE INDEX measurements_failed ON measurements (step, name, outcome, is_last) "
             "WHERE outcome = 'fail' AND is_last = 1",
             // Per unit and stage its first and last run, kept with every
             // import under this row's lock: the yields read one row per unit.
             R"(CREATE TABLE unit_stages (
                    unit TEXT NOT NULL,
                    stage TEXT NOT NULL,
                    anonymous INTEGER NOT NULL DEFAULT 0,
                    runs BIGINT NOT NULL DEFAULT 0,
                    first_run BIGINT,
                    first_day TEXT,
                    first_station TEXT,
                    first_software TEXT,
                    first_outcome TEXT,
                    last_run BIGINT,
                    last_t TEXT,
                    last_day TEXT,
                    last_station TEXT,
                    last_software TEXT,
                    last_outcome TEXT,
                    PRIMARY KEY (unit, stage)))",
             // The yields read only these: one per grouping and judged run.
             "CREATE INDEX unit_stages_stage_first ON unit_stages (stage, first_outcome)",
             "CREATE INDEX unit_stages_stage_last ON unit_stages (stage, last_outcome)",
             "CREATE INDEX unit_stages_day_first ON unit_stages (first_day, stage, first_outcome)",
             "CREATE INDEX unit_stages_day_last ON unit_stages (last_day, stage, last_outcome)",
             "CREATE INDEX unit_stages_station_first ON unit_stages "
             "(first_station, stage, first_outcome)",
             "CREATE INDEX unit_stages_station_last ON unit_stages "
             "(last_station, stage, last_outcome)",
             "CREATE INDEX unit_stages_software_first ON unit_stages "
             "(first_software, stage, first_outcome)",
             "CREATE INDEX unit_stages_software_last ON unit_stages "
             "(last_software, stage, last_outcome)",
         }},
        {2,
         "the Pareto of a stage from its failed lines' index alone",
         {
             // With the run in the index, a stage's failures find their runs
             // without reading each failed line from the table.
             "DROP INDEX lines_failed",
             "CREATE INDEX lines_failed ON lines (step, outcome, is_last, run_key) "
             "WHERE outcome = 'fail' AND is_last = 1",
         }},
        {3,
         "failures: what the Pareto counts, with the run's stage",
         {
             // A step's last outcome in its run that failed (idx -1) and the
             // failed measurements of that line (their idx): a few in a
             // hundred lines, so the Pareto of any stage reads them alone,
             // never the runs.
             R"(CREATE TABLE failures (
                    run_key BIGINT NOT NULL,
                    seq BIGINT NOT NULL,
                    idx INTEGER NOT NULL,
                    stage TEXT,
                    step TEXT NOT NULL,
                    name TEXT,
                    PRIMARY KEY (run_key, seq, idx)){{COMPACT}})",
             "CREATE INDEX failures_stage ON failures (stage, idx, step, name)",
             "INSERT INTO failures (run_key, seq, idx, stage, step, name) "
             "SELECT l.run_key, l.seq, -1, r.stage, l.step, NULL FROM lines l "
             "JOIN runs r ON r.run_key = l.run_key WHERE l.outcome = 'fail' AND l.is_last = 1",
             "INSERT INTO failures (run_key, seq, idx, stage, step, name) "
             "SELECT m.run_key, m.seq, m.idx, r.stage, m.step, m.name FROM measurements m "
             "JOIN runs r ON r.run_key = m.run_key WHERE m.outcome = 'fail' AND m.is_last = 1",
             "DROP INDEX lines_failed",
             "DROP INDEX measurements_failed",
         }},
        {4,
         "a run's lines in one row, measurements as sums per kind",
         {
             // Each run's good lines as read, in sequence order, each with
             // its '\n': what `show`, the page and a later copy of the run
             // read back through the record reader.
             "CREATE TABLE run_lines (run_key {{ROW_KEY}}, body TEXT NOT NULL)",
             // Their sequence numbers ("0-11", "0-2,4-11"), on the run's row:
             // a card imported again is checked against them unread.
             "ALTER TABLE runs ADD COLUMN seqs TEXT",
             // A measurement's kind: its step, name, unit and limits, by the
             // JSON array of them (open limits are null in it, so the key is
             // unique where a unique index over the nullable limits is not).
             R"(CREATE TABLE measurement_kinds (
                    kind_key {{KEY}},
                    identity TEXT NOT NULL UNIQUE,
                    step TEXT NOT NULL,
                    name TEXT NOT NULL,
                    unit TEXT NOT NULL,
                    low DOUBLE PRECISION,
                    high DOUBLE PRECISION,
                    low_inclusive INTEGER NOT NULL,
                    high_inclusive INTEGER NOT NULL))",
             "CREATE INDEX measurement_kinds_name ON measurement_kinds (name, step)",
             // Per transaction (on SQLite, per commit of a batch) and kind
             // it stored values of: their count, mean and sum of squared
             // deviations, merged by Cpk; and the values (each one's IEEE 754
             // bits in 16 hex digits) for the histograms, last so that Cpk
             // never reads them.
             R"(CREATE TABLE measurement_sums (
                    kind_key BIGINT NOT NULL,
                    n BIGINT NOT NULL,
                    mean DOUBLE PRECISION NOT NULL,
                    m2 DOUBLE PRECISION NOT NULL,
                    vals TEXT NOT NULL))",
             // What Cpk reads of them, in the index alone.
             "CREATE INDEX measurement_sums_kind ON measurement_sums (kind_key, n, mean, m2)",
             // The yields: per transaction (on SQLite, per commit of a
             // batch), how many unit stages it judged anew by each
             // combination of what the yields group and judge them by, and
             // (negative) how many it judged otherwise before. Their sums are
             // what a scan of the unit stages counts, in a few rows a day.
             R"(CREATE TABLE yield_counts (
                    stage TEXT,
                    first_day TEXT,
                    first_station TEXT,
                    first_software TEXT,
                    first_pass INTEGER NOT NULL,
                    last_day TEXT,
                    last_station TEXT,
                    last_software TEXT,
                    last_pass INTEGER NOT NULL,
                    units BIGINT NOT NULL))",
             "INSERT INTO yield_counts (stage, first_day, first_station, first_software, "
             "first_pass, last_day, last_station, last_software, last_pass, units) "
             "SELECT stage, first_day, first_station, first_software, "
             "CASE WHEN first_outcome = 'pass' THEN 1 ELSE 0 END, last_day, last_station, "
             "last_software, CASE WHEN last_outcome = 'pass' THEN 1 ELSE 0 END, count(*) "
             "FROM unit_stages GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9",
             // ... and the eight indexes that served them go.
             "DROP INDEX unit_stages_stage_first",
             "DROP INDEX unit_stages_stage_last",
             "DROP INDEX unit_stages_day_first",
             "DROP INDEX unit_stages_day_last",
             "DROP INDEX unit_stages_station_first",
             "DROP INDEX unit_stages_station_last",
             "DROP INDEX unit_stages_software_first",
             "DROP INDEX unit_stages_software_last",
             // The limits' question reads every run whatever the index.
             "DROP INDEX runs_limits",
         },
         RebuildRunBodies,
         {
             "DROP TABLE lines",
             "DROP TABLE measurements",
         }},
    };
    return migrations;
}

std::string Dialect(const Database &db, std::string sql)
{
    auto replace = [&sql](const std::string &token, const std::string &with) {
        for (std::size_t at; (at = sql.find(token)) != std::string::npos;)
            sql.replace(at, token.size(), with);
    };
    bool sqlite = db.backend() == Backend::Sqlite;
    replace("{{KEY}}",
            sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    replace("{{ROW_KEY}}", sqlite ? "INTEGER PRIMARY KEY" : "BIGINT PRIMARY KEY");
    replace("{{COMPACT}}", sqlite ? " WITHOUT ROWID" : "");
    return sql;
}

const char *const kCreateMigrations = "CREATE TABLE IF NOT EXISTS schema_migrations ("
                                      "version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                      "applied TEXT NOT NULL)";

int CurrentVersion(Database &db)
{
    Rows rows = db.Query("SELECT max(version) FROM schema_migrations");
    return rows.empty() || IsNull(rows[0][0]) ? 0 : static_cast<int>(AsInteger(rows[0][0]));
}

void RefuseNewer(Database &db, int current)
{
    if (current > LatestSchemaVersion())
        throw DatabaseError(db.name() + ": its schema version " + std::to_string(current) +
                            " is newer than this fctreport's " +
                            std::to_string(LatestSchemaVersion()) + ": use a newer fctreport");
}

} // namespace

int LatestSchemaVersion()
{
    return Migrations().back().version;
}

void MigrateSchema(Database &db)
{
    MigrateSchema(db, LatestSchemaVersion());
}

void MigrateSchema(Database &db, int version)
{
    Transaction transaction(db);
    db.LockSchema();
    db.Execute(kCreateMigrations);
    int current = CurrentVersion(db);
    RefuseNewer(db, current);
    for (const Migration &migration : Migrations()) {
        if (migration.version <= current || migration.version > version)
            continue;
        for (const char *statement : migration.statements)
            db.Execute(Dialect(db, statement));
        if (migration.convert != nullptr)
            migration.convert(db);
        for (const char *statement : migration.after)
            db.Execute(Dialect(db, statement));
        db.Execute("INSERT INTO schema_migrations (version, name, applied) VALUES ($1, $2, $3)",
                   {std::int64_t(migration.version), std::string(migration.name),
                    FormatUtcNow("%Y-%m-%dT%H:%M:%SZ")});
    }
    transaction.Commit();
}

void RequireSchema(Database &db, bool may_upgrade)
{
    int current = 0;
    try {
        current = CurrentVersion(db);
    } catch (const DatabaseError &) {
        throw DatabaseError(db.name() + ": holds no fctreport data (import records first)");
    }
    RefuseNewer(db, current);
    if (current < LatestSchemaVersion()) {
        if (!may_upgrade)
            throw DatabaseError(db.name() + ": its schema version " + std::to_string(current) +
                                " needs an upgrade, and the database is opened read-only");
        MigrateSchema(db);
    }
}

} // namespace fctreport
