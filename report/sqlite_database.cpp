#include "report/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <sys/mman.h>
#include <unordered_map>

namespace fctreport
{
namespace
{

// How long a batch holds the write lock before it commits and lets another
// importer in. Each commit also writes again every page of the run id index
// that its runs touched, most of them in a large database (the ids are
// random): two seconds of runs a commit wrote a third less than one.
constexpr std::chrono::milliseconds kBatchCommit(2000);
// What the import keeps of the database in memory: a batch's pages, written
// at its commit; and how many of a new database's pages that is.
constexpr std::size_t kCacheKiB = 524288;
constexpr std::size_t kPageBytes = 65536;
constexpr std::size_t kCachedPages = (kCacheKiB << 10) / kPageBytes;
// How much a write-ahead log holds before a commit folds it into the
// database (a log of 1 GiB took a second to fold at the import's end).
constexpr std::int64_t kLogBytesToCheckpoint = std::int64_t(64) << 20;

// Memory for the pages SQLite keeps, in huge pages where the system has
// them: filling the cache page by page cost a page fault every 4 KiB, a
// quarter of an import's time on a virtual machine. SQLite links every
// slot into its free list at once, so the whole of it is allocated at the
// start (a few hundredths of a second, more when the system must first
// gather huge pages): an import's, not a query's. Pages beyond it (more
// connections, a larger cache) come from the heap as before.
void GiveSqliteItsPageMemory()
{
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK)
        return;
    std::size_t slot = (kPageBytes + static_cast<std::size_t>(header) + 63) & ~std::size_t(63);
    std::size_t slots = kCachedPages + 64; // and a few pages SQLite holds besides
    void *memory = mmap(nullptr, slot * slots, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return;
    madvise(memory, slot * slots, MADV_HUGEPAGE); // a hint: without it, 4 KiB pages
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, memory, static_cast<int>(slot),
                       static_cast<int>(slots)) != SQLITE_OK)
        munmap(memory, slot * slots);
}

// Before SQLite starts: no statistics of its allocations, whose global
// mutex every allocation would otherwise take, and an importer's page
// memory.
void ConfigureSqlite(bool importing)
{
    static const bool configured = [importing] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        if (importing)
            GiveSqliteItsPageMemory();
        return true;
    }();
    (void)configured;
}

class SqliteDatabase : public Database
{
  public:
    SqliteDatabase(const std::string &path, const OpenOptions &options) : name_(path)
    {
        ConfigureSqlite(options.importing);
        int flags =
            options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError(name_ + ": cannot open: " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, options.lock_timeout_ms);
        if (!options.read_only && !sqlite3_db_readonly(db_, "main")) {
            // A new database's pages: 64 KiB hold a run's lines in the
            // page of its row, without a chain of overflow pages (an
            // existing database keeps its page size).
            Execute("PRAGMA page_size=" + std::to_string(kPageBytes));
            // New databases keep SQLite's rollback journal: a commit
            // writes its new pages once, into the database, where a
            // write-ahead log writes them twice, into the log and again
            // when the log is folded in (an import took a fifth longer).
            // A query then waits for a commit to end, and a commit for the
            // queries reading, both within the lock time-out.
            FoldTheLogOften();
            // Every commit syncs, so what an import reports is on disk;
            // batches make commits rare enough for that to cost little.
            Execute("PRAGMA synchronous=FULL");
            Execute("PRAGMA cache_size=-" + std::to_string(kCacheKiB)); // negative: KiB
            // Temporary B-trees (sorting a query's rows) stay in memory.
            Execute("PRAGMA temp_store=MEMORY");
        }
    }

    ~SqliteDatabase() override
    {
        for (auto &entry : statements_)
            sqlite3_finalize(entry.second.handle);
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

    std::optional<std::int64_t> InsertedRowId() override
    {
        if (sqlite3_changes(db_) == 0)
            return std::nullopt;
        return sqlite3_last_insert_rowid(db_);
    }

    void Begin() override
    {
        if (batching_ && !sqlite3_get_autocommit(db_))
            return; // the batch's transaction goes on
        Execute("BEGIN IMMEDIATE");
        batch_started_ = std::chrono::steady_clock::now();
    }

    void Commit() override
    {
        if (batching_ && std::chrono::steady_clock::now() - batch_started_ < kBatchCommit)
            return;
        CommitNow();
    }

    void Rollback() override
    {
        // A failed statement may have ended the transaction already; in a
        // batch this drops every transaction since the last commit.
        EndDeferred(false);
        if (!sqlite3_get_autocommit(db_))
            Execute("ROLLBACK");
    }

    void BeginBatch() override { batching_ = true; }

    void EndBatch() override
    {
        batching_ = false;
        if (!sqlite3_get_autocommit(db_))
            CommitNow();
    }

    void Flush() override
    {
        // Statistics for the query planner, from a sample of each index.
        // PRAGMA optimize reads first and writes its statistics later: in
        // a read transaction SQLite cannot wait for the write lock, and
        // answers BUSY at once while another importer writes. Taken with
        // the write lock held from the start, it waits like any import.
        Execute("PRAGMA analysis_limit=1000");
        Transaction statistics(*this);
        Execute("PRAGMA optimize");
        statistics.Commit();
        // A database in WAL mode: folds the log into the database and
        // empties it. While others import it may not complete; SQLite then
        // answers a row saying so, not an error, and a later import's
        // checkpoint finishes the work. Nothing to do with a journal.
        Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    std::string ExplainStatement(const std::string &sql) const override
    {
        return "EXPLAIN QUERY PLAN " + sql;
    }

    // BEGIN IMMEDIATE already holds the one write lock.
    void LockSchema() override {}

  private:
    // A database an earlier fctreport left in WAL mode stays in it
    // (leaving it needs every other program to let go of the file); its
    // log is folded in whenever it holds 64 MiB: a short pause every few
    // commits, and a short one at the import's end.
    void FoldTheLogOften()
    {
        if (AsText(Query("PRAGMA journal_mode")[0][0]) != "wal")
            return;
        std::int64_t page_bytes = AsInteger(Query("PRAGMA page_size")[0][0]);
        Execute("PRAGMA wal_autocheckpoint=" +
                std::to_string(kLogBytesToCheckpoint / std::max<std::int64_t>(page_bytes, 512)));
    }

    void CommitNow()
    {
        try {
            WriteDeferred();
            Execute("COMMIT");
        } catch (const DatabaseError &) {
            // A commit that fails (a full disk) may leave the transaction
            // open: nothing of it is kept.
            Rollback();
            throw;
        }
        Committed();
        EndDeferred(true);
    }

    // A prepared statement and, for each $N, its SQLite parameter index.
    struct Statement {
        sqlite3_stmt *handle = nullptr;
        std::vector<int> indexes;
    };

    sqlite3_stmt *Prepare(const std::string &sql, const Params &params)
    {
        Statement &statement = statements_[sql];
        if (statement.handle == nullptr) {
            int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()),
                                        &statement.handle, nullptr);
            if (rc != SQLITE_OK) {
                statements_.erase(sql);
                Fail(rc);
            }
            // Placeholders are named $1, $2, ... so the same SQL runs on PostgreSQL.
            int count = sqlite3_bind_parameter_count(statement.handle);
            for (int n = 1; n <= count; ++n)
                statement.indexes.push_back(sqlite3_bind_parameter_index(
                    statement.handle, ("$" + std::to_string(n)).c_str()));
        }
        sqlite3_reset(statement.handle);
        // Every placeholder is bound again below, but when fewer values come.
        if (params.size() < statement.indexes.size())
            sqlite3_clear_bindings(statement.handle);
        for (std::size_t i = 0; i < params.size() && i < statement.indexes.size(); ++i)
            if (statement.indexes[i] != 0)
                Bind(statement.handle, statement.indexes[i], params[i]);
        return statement.handle;
    }

    void Bind(sqlite3_stmt *statement, int index, const Value &value)
    {
        int rc = SQLITE_OK;
        if (auto integer = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *integer);
        else if (auto number = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *number);
        else if (auto text = std::get_if<std::string>(&value))
            // The parameters outlive the statement's run: SQLite need not copy them.
            rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                   SQLITE_STATIC);
        else if (auto view = std::get_if<std::string_view>(&value))
            rc = sqlite3_bind_text(statement, index, view->data(), static_cast<int>(view->size()),
                                   SQLITE_STATIC);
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
            throw DatabaseError(name_ + ": the database is locked by another program (" +
                                "SQLite code " + std::to_string(rc) + ")");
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
    bool batching_ = false;
    std::chrono::steady_clock::time_point batch_started_;
    std::unordered_map<std::string, Statement> statements_;
};

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string &path, const OpenOptions &options)
{
    return std::make_unique<SqliteDatabase>(path, options);
}

} // namespace fctreport
