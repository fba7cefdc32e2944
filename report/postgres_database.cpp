/*
 * Runs the report's SQL on a PostgreSQL connection through libpqxx. Run sends a statement by way
 * of Exec, which prepares it on first use and passes its parameters as text, and Convert turns the
 * result's fields into Values by column type. Whether work_ is set decides if a statement joins
 * the open transaction or runs on its own. Calls into libpqxx go through Guard, which turns its
 * exceptions into the report's own, except for the connect in the constructor, which does so
 * itself.
 */
#include "report/postgres_database.h"

#include <pqxx/pqxx>

#include <unordered_map>

namespace fctreport
{
namespace
{

// Type oids of the columns the queries return (pg_type.h).
constexpr pqxx::oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
                    kNumeric = 1700;

// The first line of a server or libpq message (libpq ends them with a newline).
std::string FirstLine(const char *what)
{
    std::string text(what);
    // Without a newline find returns npos, and the whole text is kept.
    return text.substr(0, text.find('\n'));
}

class PostgresDatabase : public Database
{
  public:
    explicit PostgresDatabase(const std::string &url) : name_(RedactDatabaseUrl(url))
    {
        try {
            connection_ = std::make_unique<pqxx::connection>(url);
        } catch (const std::exception &error) {
            // The message names the server by its redacted URL, not by the one passed in.
            throw DatabaseError(name_ + ": cannot connect: " + FirstLine(error.what()));
        }
        // Sent before any transaction begins, so a later rollback does not undo the setting.
        Execute("SET client_min_messages = warning");
    }

    Backend backend() const override { return Backend::Postgres; }
    const std::string &name() const override { return name_; }

    void Run(const std::string &sql, const Params &params, Rows *rows) override
    {
        pqxx::result result = Exec(sql, params);
        if (rows == nullptr)
            return;
        // Rows are appended; what the caller's list already holds stays.
        rows->reserve(result.size());
        std::vector<pqxx::oid> types;
        for (pqxx::row::size_type i = 0; i < result.columns(); ++i)
            types.push_back(result.column_type(i));
        for (const pqxx::row &source : result) {
            Row row;
            row.reserve(types.size());
            for (pqxx::row::size_type i = 0; i < source.size(); ++i)
                row.push_back(Convert(source[i], types[i]));
            rows->push_back(std::move(row));
        }
    }

    void Begin() override
    {
        Guard([&] { work_ = std::make_unique<pqxx::work>(*connection_); });
    }

    void Commit() override
    {
        try {
            // Deferred rows have to go in while work_ is still open, so that they commit or vanish
            // together with the runs they sum up.
            WriteDeferred();
            // Taken out first, so work_ is null even if the commit throws, and Rollback then finds
            // nothing to abort. If WriteDeferred throws instead, work_ is still set and gets
            // aborted.
            auto work = std::move(work_);
            Guard([&] { work->commit(); });
        } catch (const DatabaseError &) {
            // What the commit did not take is gone with the transaction.
            Rollback();
            throw;
        }
        Committed();
        EndDeferred(true);
    }

    void Rollback() override
    {
        // The deferred writes are told first, so they drop their state even if the abort below
        // throws.
        EndDeferred(false);
        auto work = std::move(work_);
        if (work)
            Guard([&] { work->abort(); });
    }

    std::string ExplainStatement(const std::string &sql) const override
    {
        return "EXPLAIN (ANALYZE, BUFFERS) " + sql;
    }

    // The server holds this lock until the transaction ends, so it guards later statements only
    // when called after Begin.
    void LockSchema() override { Execute("SELECT pg_advisory_xact_lock(2210431)"); }

  private:
    pqxx::result Exec(const std::string &sql, const Params &params)
    {
        pqxx::result result;
        Guard([&] {
            std::string statement = Prepared(sql);
            std::vector<std::string> texts(params.size());
            // The pointers start out null, and a null one is sent as SQL NULL. Both lists have
            // their full size from the start, so the pointers into texts stay valid.
            std::vector<const char *> values(params.size());
            for (std::size_t i = 0; i < params.size(); ++i) {
                if (IsNull(params[i]))
                    continue;
                texts[i] = AsText(params[i]);
                values[i] = texts[i].c_str();
            }
            auto dynamic = pqxx::prepare::make_dynamic_params(values);
            if (work_) {
                result = work_->exec_prepared(statement, dynamic);
            } else {
                // Outside a transaction the statement takes effect at once. The object lives only
                // for this block, as a connection takes one transaction object at a time.
                pqxx::nontransaction once(*connection_);
                result = once.exec_prepared(statement, dynamic);
            }
        });
        return result;
    }

    // Each SQL text is prepared once on the connection, under its own name.
    std::string Prepared(const std::string &sql)
    {
        auto it = prepared_.find(sql);
        if (it != prepared_.end())
            return it->second;
        // Entries are never removed, so the size gives a fresh name: s0, s1, s2. A failed prepare
        // records nothing.
        std::string statement = "s" + std::to_string(prepared_.size());
        connection_->prepare(statement, sql);
        prepared_.emplace(sql, statement);
        return statement;
    }

    static Value Convert(const pqxx::field &field, pqxx::oid type)
    {
        if (field.is_null())
            return Null();
        switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
            return field.as<std::int64_t>();
        case kFloat4:
        case kFloat8:
        // PostgreSQL sums bigint columns as numeric, so such totals arrive as double, exact for
        // whole numbers up to 2^53.
        case kNumeric:
            return field.as<double>();
        case kBool:
            return std::int64_t(field.as<bool>() ? 1 : 0);
        default:
            return std::string(field.c_str(), field.size());
        }
    }

    template <typename F> void Guard(F &&action)
    {
        // The specific exceptions come before std::exception, which would catch them too and hide
        // that a conflict was the cause.
        try {
            action();
        } catch (const pqxx::deadlock_detected &error) {
            throw DatabaseConflict(name_ + ": " + FirstLine(error.what()));
        } catch (const pqxx::serialization_failure &error) {
            throw DatabaseConflict(name_ + ": " + FirstLine(error.what()));
        } catch (const pqxx::broken_connection &error) {
            throw DatabaseError(name_ + ": connection lost: " + FirstLine(error.what()));
        } catch (const std::exception &error) {
            throw DatabaseError(name_ + ": " + FirstLine(error.what()));
        }
    }

    std::string name_;
    std::unique_ptr<pqxx::connection> connection_;
    // Declared after connection_, so it is destroyed before the connection it uses.
    std::unique_ptr<pqxx::work> work_;
    std::unordered_map<std::string, std::string> prepared_;
};

} // namespace

std::unique_ptr<Database> OpenPostgres(const std::string &url)
{
    return std::make_unique<PostgresDatabase>(url);
}

} // namespace fctreport
