// The one interface the importer and the queries use for SQLite and
// PostgreSQL alike: statements written once with $1, $2, ... placeholders,
// every value bound as a parameter, never written into the SQL text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fctreport
{

// A value bound to a placeholder or read from a column. A string_view is
// bound only, never read: a text the caller keeps alive until the statement
// has run, so that rows are bound without copying their texts.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, std::string_view>;
using Params = std::vector<Value>;

Value Null();
Value OptionalText(const std::optional<std::string> &text);
Value OptionalNumber(const std::optional<double> &number);

bool IsNull(const Value &value);
std::int64_t AsInteger(const Value &value); // 0 for null
double AsNumber(const Value &value);        // 0 for null
std::string AsText(const Value &value);     // "" for null

using Row = std::vector<Value>;
using Rows = std::vector<Row>;

enum class Backend { Sqlite, Postgres };

// A failure of the database; the message names the database (without its
// password) and what went wrong.
struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two transactions got in each other's way (a deadlock, a serialisation
// failure): the work can be tried again.
struct DatabaseConflict : DatabaseError {
    using DatabaseError::DatabaseError;
};

class Database;

// What a transaction gathers in memory and writes once, just before it
// commits (on SQLite, before its batch's commit): a row per kind of thing
// instead of one per line.
class DeferredWrites
{
  public:
    virtual ~DeferredWrites() = default;
    // Adds what was gathered to the transaction about to commit.
    virtual void Write(Database &db) = 0;
    // The transaction committed (true), or rolled back (false) and took
    // what was gathered and written with it.
    virtual void Ended(bool committed) = 0;
};

class Database
{
  public:
    virtual ~Database() = default;

    virtual Backend backend() const = 0;
    // The database as messages name it: a path, or the URL without its password.
    virtual const std::string &name() const = 0;

    void Execute(const std::string &sql, const Params &params = {}) { Run(sql, params, nullptr); }
    Rows Query(const std::string &sql, const Params &params = {});

    // Every query's plan goes to `out` before the query runs (nullptr: none).
    void ExplainTo(std::ostream *out) { explain_ = out; }

    // SQLite: the row id of the row the last statement inserted, none when
    // it inserted none (PostgreSQL returns what it made: RETURNING).
    virtual std::optional<std::int64_t> InsertedRowId();

    // A write transaction; on SQLite it holds the write lock from its start,
    // so that two importers never deadlock on upgrading a read lock.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Between these, a backend may gather the transactions into fewer
    // commits (SQLite: one commit a second). A transaction that fails or
    // rolls back in a batch then takes with it every transaction since the
    // last commit: Commits() tells the caller which of its transactions
    // are durable, and which it must do again.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
    // How many commits this connection has made.
    std::uint64_t Commits() const { return commits_; }

    // The one set of deferred writes each commit writes first (nullptr: none).
    void Defer(DeferredWrites *writes) { deferred_ = writes; }

    // Makes everything committed so far durable before the program reports it.
    virtual void Flush() {}

    // Serialises schema upgrades between programs; held until the
    // transaction it is taken in ends.
    virtual void LockSchema() = 0;

  protected:
    // Runs one statement; its rows go to `rows` unless that is null.
    virtual void Run(const std::string &sql, const Params &params, Rows *rows) = 0;
    // The statement that shows the query's plan.
    virtual std::string ExplainStatement(const std::string &sql) const = 0;

    // A backend writes the deferred writes just before each commit, and
    // says how the transaction ended.
    void WriteDeferred()
    {
        if (deferred_ != nullptr)
            deferred_->Write(*this);
    }
    void EndDeferred(bool committed)
    {
        if (deferred_ != nullptr)
            deferred_->Ended(committed);
    }

    // A backend counts each commit it makes.
    void Committed() { ++commits_; }

  private:
    std::ostream *explain_ = nullptr;
    DeferredWrites *deferred_ = nullptr;
    std::uint64_t commits_ = 0;
};

// Rolls back a transaction that was not committed, whatever left the scope.
class Transaction
{
  public:
    explicit Transaction(Database &db) : db_(db) { db_.Begin(); }
    ~Transaction();
    void Commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

  private:
    Database &db_;
    bool open_ = true;
};

struct OpenOptions {
    bool read_only = false;
    // How long a SQLite statement waits for another program's write lock.
    int lock_timeout_ms = 120000;
    // For a program that imports: SQLite's cache for its batches is set up
    // in huge pages (if this is the program's first SQLite database).
    bool importing = false;
};

// `--db`: a postgresql:// (or postgres://) URL, else a SQLite file's path
// (or its file: URI, such as file:results.sqlite?mode=ro).
std::unique_ptr<Database> OpenDatabase(const std::string &target, const OpenOptions &options);

// The URL as it may be shown: without the password, in the authority or in
// a `password` parameter.
std::string RedactDatabaseUrl(const std::string &url);

bool IsPostgresUrl(const std::string &target);

} // namespace fctreport
