#include "report/row_insert.h"

namespace fctreport
{
namespace
{

// PostgreSQL takes rows as multi-row INSERTs of at most this many
// parameters: one statement, one round trip, for most runs' rows. SQLite
// has no round trips: one row a statement, the same prepared statement for
// every row, costs it least.
constexpr std::size_t kParamsPerInsert = 6000;

} // namespace

NewRow::NewRow(const std::string &insert, const char *key_columns, const char *returning,
               std::string select, std::size_t key_values)
    : ignoring_(insert + " ON CONFLICT (" + key_columns + ") DO NOTHING"),
      returning_(ignoring_ + " RETURNING " + returning), select_(std::move(select)),
      key_values_(key_values)
{
}

// PostgreSQL returns the new row's key. SQLite would run RETURNING as a
// trigger, with a journal of the statement's own that costs a tenth of an
// import: it tells instead whether the statement made a row, and its id.
std::optional<std::int64_t> NewRow::InsertIfAbsent(Database &db, const Params &values) const
{
    if (db.backend() == Backend::Sqlite) {
        db.Execute(ignoring_, values);
        return db.InsertedRowId();
    }
    Rows made = db.Query(returning_, values);
    if (made.empty())
        return std::nullopt;
    return AsInteger(made[0][0]);
}

std::int64_t NewRow::Key(Database &db, const Params &values) const
{
    if (std::optional<std::int64_t> made = InsertIfAbsent(db, values))
        return *made;
    Params key(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(key_values_));
    return AsInteger(db.Query(select_, key).at(0).at(0));
}

RowInserter::RowInserter(Database &db, std::string head, std::size_t width)
    : db_(db), head_(std::move(head)), width_(width),
      limit_(db.backend() == Backend::Sqlite ? width : kParamsPerInsert / width * width)
{
    params_.reserve(limit_);
}

void RowInserter::Add(std::initializer_list<Value> row)
{
    params_.insert(params_.end(), row.begin(), row.end());
    if (params_.size() == limit_)
        Flush();
}

void RowInserter::Flush()
{
    if (params_.empty())
        return;
    if (params_.size() != limit_) {
        db_.Execute(Statement(params_.size()), params_);
    } else {
        if (full_.empty())
            full_ = Statement(limit_);
        db_.Execute(full_, params_);
    }
    params_.clear();
}

std::string RowInserter::Statement(std::size_t count) const
{
    std::string sql = head_;
    for (std::size_t n = 0; n < count; ++n) {
        sql += n % width_ == 0 ? (n ? "), ($" : " ($") : ", $";
        sql += std::to_string(n + 1);
    }
    return sql + ")";
}

} // namespace fctreport
