/*
 * Formats numbers, times and shares as text, and prints a table either aligned for a terminal or
 * as CSV. Both printers turn values into text through Cell, then part ways: the terminal form
 * masks control characters and pads by display width, the CSV form keeps the text and quotes it
 * where needed.
 */
#include "report/table.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace fctreport
{
namespace
{

std::string Cell(const Value &value)
{
    if (auto number = std::get_if<double>(&value))
        return FormatNumber(*number);
    return AsText(value);
}

// A record's text on the terminal: its control characters (an escape
// sequence, a carriage return) shown as '?', never acted on.
std::string TerminalCell(const Value &value)
{
    std::string text = Cell(value);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// Quotes only a field holding a comma, a quote or a line break, and doubles the quotes inside: a"b
// becomes "a""b".
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Display width: UTF-8 continuation bytes take no column.
std::size_t Width(const std::string &text)
{
    std::size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xc0) != 0x80;
    return width;
}

} // namespace

std::string FormatNumber(double value, int digits)
{
    // Spelled out here, so the text does not depend on how the C library prints them.
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    char text[40];
    // The digits are significant ones, not decimals: with 6, 1234567 gives 1.23457e+06 and 0.5
    // stays 0.5.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string FormatUtcNow(const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Takes a fraction and adds no percent sign: 0.5 gives 50.00.
std::string FormatPercent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", share * 100.0);
    return text;
}

// Two passes: a column's width is known only after its last cell, so the whole table is held as
// text before the first line goes out. A row may not have more cells than there are columns, as
// widths has one entry per column.
void PrintTable(const Table &table, std::ostream &out)
{
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths;
    for (const std::string &column : table.columns)
        widths.push_back(Width(column));
    for (const Row &row : table.rows) {
        std::vector<std::string> line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line.push_back(TerminalCell(row[i]));
            widths[i] = std::max(widths[i], Width(line.back()));
        }
        cells.push_back(std::move(line));
    }
    auto print = [&](const std::vector<std::string> &line) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            // The last cell gets no padding, so lines do not end in spaces. The others are filled
            // to the column's width plus two: a cell of 3 in a column of 5 gets 4 spaces.
            if (i + 1 < line.size())
                text += std::string(widths[i] - Width(line[i]) + 2, ' ');
        }
        out << text << "\n";
    };
    print(table.columns);
    std::vector<std::string> rule;
    for (std::size_t width : widths)
        rule.push_back(std::string(width, '-'));
    print(rule);
    for (const auto &line : cells)
        print(line);
}

void PrintCsv(const Table &table, std::ostream &out)
{
    auto print = [&](const std::vector<std::string> &fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            out << (i ? "," : "") << CsvField(fields[i]);
        // Lines end in CR LF, the usual CSV line end, on every system.
        out << "\r\n";
    };
    print(table.columns);
    for (const Row &row : table.rows) {
        std::vector<std::string> fields;
        for (const Value &value : row)
            fields.push_back(Cell(value));
        print(fields);
    }
}

} // namespace fctreport
