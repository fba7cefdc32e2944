#include "report/sqlite_database.h"

#include <sqlite3.h>

#include <cmath>
#include <unordered_map>

namespace fctreport
{
namespace
{

// stddev_samp(x), as PostgreSQL has it, so both run the same SQL (Welford's
// running mean and sum of squares: no cancellation on large values).
struct Deviation {
    std::int64_t n;
    double mean;
    double m2;
};

void DeviationStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto *d = static_cast<Deviation *>(sqlite3_aggregate_context(context, sizeof(Deviation)));
    if (d == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    double x = sqlite3_value_double(argv[0]);
    d->n += 1;
    double delta = x - d->mean;
    d->mean += delta / static_cast<double>(d->n);
    d->m2 += delta * (x - d->mean);
}

void DeviationFinal(sqlite3_context *context)
{
    auto *d = static_cast<Deviation *>(sqlite3_aggregate_context(context, 0));
    if (d == nullptr || d->n < 2)
        sqlite3_result_null(context);
    else
        sqlite3_result_double(context, std::sqrt(d->m2 / static_cast<double>(d->n - 1)));
}

class SqliteDatabase : public Database
{
  public:
    SqliteDatabase(const std::string &path, const OpenOptions &options) : name_(path)
    {
        int flags = options.read_only ? SQLITE_OPEN_READONLY
                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError(name_ + ": cannot open: " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, options.lock_timeout_ms);
        sqlite3_create_function(db_, "stddev_samp", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, nullptr, DeviationStep, DeviationFinal);
        if (!options.read_only && !sqlite3_db_readonly(db_, "main")) {
            // Commits skip the fsync in WAL mode; Flush checkpoints before
            // the program reports what it imported.
            Execute("PRAGMA journal_mode=WAL");
            Execute("PRAGMA synchronous=NORMAL");
        }
    }

    ~SqliteDatabase() override
    {
        for (auto &entry : statements_)
            sqlite3_finalize(entry.second);
        sqlite3_close(db_);
    }

    Backend backend() const override { return Backend::Sqlite; }
    const std::string &name() const override { return name_; }

    void Run(const std::string &sql, const Params &params, Rows *rows) override
    {
        sqlite3_stmt *statement = Prepare(sql, params);
        int rc;
        int columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (rows == nullptr)
                continue;
            Row row(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i)
                row[static_cast<std::size_t>(i)] = Column(statement, i);
            rows->push_back(std::move(row));
        }
        Finish(statement, rc);
    }

    void Begin() override { Execute("BEGIN IMMEDIATE"); }
    void Commit() override { Execute("COMMIT"); }
    void Rollback() override
    {
        if (!sqlite3_get_autocommit(db_))
            Execute("ROLLBACK");
    }

    void Flush() override { Execute("PRAGMA wal_checkpoint(FULL)"); }

    // BEGIN IMMEDIATE already holds the one write lock.
    void LockSchema() override {}

  private:
    sqlite3_stmt *Prepare(const std::string &sql, const Params &params)
    {
        sqlite3_stmt *&statement = statements_[sql];
        if (statement == nullptr) {
            int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()),
                                        &statement, nullptr);
            if (rc != SQLITE_OK) {
                statements_.erase(sql);
                Fail(rc);
            }
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        // Placeholders are named $1, $2, ... so the same SQL runs on PostgreSQL.
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::string placeholder = "$" + std::to_string(i + 1);
            int index = sqlite3_bind_parameter_index(statement, placeholder.c_str());
            if (index == 0)
                continue;
            Bind(statement, index, params[i]);
        }
        return statement;
    }

    void Bind(sqlite3_stmt *statement, int index, const Value &value)
    {
        int rc = SQLITE_OK;
        if (auto integer = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *integer);
        else if (auto number = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *number);
        else if (auto text = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK)
            Fail(rc);
    }

    static Value Column(sqlite3_stmt *statement, int i)
    {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, i);
        case SQLITE_NULL:
            return Null();
        default:
            return std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        }
    }

    void Finish(sqlite3_stmt *statement, int rc)
    {
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            Fail(rc);
    }

    [[noreturn]] void Fail(int rc)
    {
        std::string message = name_ + ": " + sqlite3_errmsg(db_);
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw DatabaseError(name_ + ": the database is locked by another program");
        case SQLITE_READONLY:
            throw DatabaseError(name_ + ": the database is read-only");
        case SQLITE_NOTADB:
            throw DatabaseError(name_ + ": not a SQLite database");
        default:
            throw DatabaseError(message);
        }
    }

    std::string name_;
    sqlite3 *db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> statements_;
};

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string &path, const OpenOptions &options)
{
    return std::make_unique<SqliteDatabase>(path, options);
}

} // namespace fctreport
