/*
 * Converts between C++ values and the variant that statements bind and return, and holds the parts
 * of the database interface that both backends share. OpenDatabase picks the backend from the form
 * of the target alone. Queries then pass through Query to the backend's Run, preceded by their
 * plan when a plan stream is set. A Transaction begins in its constructor and rolls back in its
 * destructor unless Commit was called first.
 */
#include "report/database.h"

#include "report/postgres_database.h"
#include "report/sqlite_database.h"

namespace fctreport
{

Value Null()
{
    return std::monostate();
}

Value OptionalText(const std::optional<std::string> &text)
{
    // Both branches must have one type, hence the explicit Value around the text.
    return text ? Value(*text) : Null();
}

Value OptionalNumber(const std::optional<double> &number)
{
    return number ? Value(*number) : Null();
}

bool IsNull(const Value &value)
{
    return std::holds_alternative<std::monostate>(value);
}

std::int64_t AsInteger(const Value &value)
{
    if (auto integer = std::get_if<std::int64_t>(&value))
        return *integer;
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (auto number = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*number);
    // Text that does not start with a number makes stoll throw std::invalid_argument, which is not
    // a DatabaseError.
    if (auto text = std::get_if<std::string>(&value))
        return std::stoll(*text);
    if (auto view = std::get_if<std::string_view>(&value))
        return std::stoll(std::string(*view));
    return 0;
}

double AsNumber(const Value &value)
{
    if (auto number = std::get_if<double>(&value))
        return *number;
    if (auto integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (auto text = std::get_if<std::string>(&value))
        return std::stod(*text);
    if (auto view = std::get_if<std::string_view>(&value))
        return std::stod(std::string(*view));
    return 0;
}

std::string AsText(const Value &value)
{
    if (auto text = std::get_if<std::string>(&value))
        return *text;
    if (auto view = std::get_if<std::string_view>(&value))
        return std::string(*view);
    if (auto integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (auto number = std::get_if<double>(&value)) {
        // Seventeen significant digits let a double survive the trip through text, so 0.1 prints
        // as 0.10000000000000001. The longest result, with sign, point and exponent, is 24
        // characters and fits the buffer.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", *number);
        return buffer;
    }
    return {};
}

Rows Database::Query(const std::string &sql, const Params &params)
{
    if (explain_ != nullptr) {
        Rows plan;
        // Calls Run rather than Query, which would explain the explanation in turn. The plan
        // statement gets the same parameters as the query.
        Run(ExplainStatement(sql), params, &plan);
        *explain_ << "-- " << sql << "\n";
        for (const Row &row : plan) {
            for (const Value &value : row)
                *explain_ << AsText(value) << " ";
            *explain_ << "\n";
        }
    }
    Rows rows;
    Run(sql, params, &rows);
    return rows;
}

std::optional<std::int64_t> Database::InsertedRowId()
{
    throw DatabaseError(name() + ": no row ids (RETURNING tells what was made)");
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback is swallowed
    // here.
    try {
        db_.Rollback();
    } catch (const DatabaseError &) {
        // The connection is gone; the server dropped the transaction with it.
    }
}

void Transaction::Commit()
{
    // Cleared before the commit, so that if the commit throws, the destructor does not roll back
    // as well.
    open_ = false;
    db_.Commit();
}

bool IsPostgresUrl(const std::string &target)
{
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::string RedactDatabaseUrl(const std::string &url)
{
    if (!IsPostgresUrl(url))
        return url;
    std::size_t authority = url.find("://") + 3;
    std::size_t authority_end = url.find_first_of("/?", authority);
    if (authority_end == std::string::npos)
        authority_end = url.size();
    std::string redacted = url.substr(0, authority);
    std::string host_part = url.substr(authority, authority_end - authority);
    // The last '@' ends the user part, so an '@' within the password is cut with it: "u:p@q@host"
    // becomes "u@host".
    std::size_t at = host_part.rfind('@');
    if (at != std::string::npos) {
        std::string user = host_part.substr(0, at);
        redacted += user.substr(0, user.find(':')) + host_part.substr(at);
    } else {
        redacted += host_part;
    }
    // The rest: path and parameters, less any password parameter.
    std::string rest = url.substr(authority_end);
    std::size_t query = rest.find('?');
    if (query == std::string::npos)
        return redacted + rest;
    redacted += rest.substr(0, query);
    std::string kept;
    std::size_t pos = query + 1;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('&', pos);
        if (end == std::string::npos)
            end = rest.size();
        std::string parameter = rest.substr(pos, end - pos);
        // The separator depends on what was kept, not on position: "?password=x&a=1" becomes
        // "?a=1", and a lone password leaves no '?' behind.
        if (!parameter.empty() && parameter.rfind("password=", 0) != 0)
            kept += (kept.empty() ? "?" : "&") + parameter;
        pos = end + 1;
    }
    return redacted + kept;
}

std::unique_ptr<Database> OpenDatabase(const std::string &target, const OpenOptions &options)
{
    if (IsPostgresUrl(target))
        return OpenPostgres(target);
    return OpenSqlite(target, options);
}

} // namespace fctreport
