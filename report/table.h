// A query's answer: named columns and rows of values, printed as an aligned
// table on the terminal or as CSV.
#pragma once

#include "report/database.h"

#include <ostream>
#include <string>
#include <vector>

namespace fctreport
{

struct Table {
    std::vector<std::string> columns;
    Rows rows;
};

// A number as the tables show it: integers as they are, others to `digits`
// significant digits.
std::string FormatNumber(double value, int digits = 6);
// The time now, UTC, in strftime's `format`.
std::string FormatUtcNow(const char *format);
// A share (0..1) as a percentage with two decimals.
std::string FormatPercent(double share);

void PrintTable(const Table &table, std::ostream &out);
// RFC 4180: fields with a comma, quote or line break quoted, quotes doubled.
void PrintCsv(const Table &table, std::ostream &out);

} // namespace fctreport
