// Inserting rows as each backend takes them best: rows gathered into
// multi-row INSERTs on PostgreSQL, one prepared statement a row on SQLite;
// and a row made unless one with its key is there.
#pragma once

#include "report/database.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace fctreport
{

// A row to insert unless one with its unique key is there: `insert` makes
// it, `key_columns` are its unique key's, `returning` the column that
// PostgreSQL returns of a new row (SQLite: the row id), and `select`, given
// the first `key_values` values, finds the row that was there.
class NewRow
{
  public:
    NewRow(const std::string &insert, const char *key_columns, const char *returning,
           std::string select, std::size_t key_values);

    // The new row's key (on SQLite its row id); none when it was there.
    std::optional<std::int64_t> InsertIfAbsent(Database &db, const Params &values) const;
    // The key of the row, whether this made it or found it.
    std::int64_t Key(Database &db, const Params &values) const;

  private:
    std::string ignoring_;  // INSERT ... ON CONFLICT DO NOTHING
    std::string returning_; // the same, RETURNING the key
    std::string select_;
    std::size_t key_values_;
};

// Gathers rows of `width` values each and inserts them, in statements of a
// bounded number of parameters (one row on SQLite); Flush inserts the rest.
class RowInserter
{
  public:
    RowInserter(Database &db, std::string head, std::size_t width);
    void Add(std::initializer_list<Value> row);
    void Flush();

  private:
    // The INSERT of `count` values, `width_` a row.
    std::string Statement(std::size_t count) const;

    Database &db_;
    std::string head_;
    std::size_t width_;
    std::size_t limit_;
    std::string full_;
    Params params_;
};

} // namespace fctreport
