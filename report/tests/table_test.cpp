// Tables as the terminal and a spreadsheet get them.
#include "report/table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using namespace fctreport;

// The text stands before a second column, so a test sees whether it disturbs the field after it.
Table OneRow(const std::string &text)
{
    Table table;
    table.columns = {"step", "value"};
    table.rows = {{Value(text), Value(0.25)}};
    return table;
}

TEST(Table, TheTerminalNeverGetsARecordsControlCharacters)
{
    std::ostringstream out;
    PrintTable(OneRow("mb.adc\x1b]0;owned\x07\r"), out);
    // Escape, bell and carriage return each become one question mark, so the widths still add up:
    // 17 characters, and 17 - 4 + 2 = 15 spaces after "step".
    std::string shown = "mb.adc?]0;owned??";
    EXPECT_EQ(out.str(), "step" + std::string(shown.size() - 4 + 2, ' ') + "value\n" +
                             std::string(shown.size(), '-') + "  -----\n" + shown + "  0.25\n");
}

TEST(Table, CsvQuotesWhatWouldSplitAField)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    // Rows end in CR LF, while a newline inside a quoted field stays as it is.
    for (const auto &[text, field] : cases) {
        std::ostringstream out;
        PrintCsv(OneRow(text), out);
        EXPECT_EQ(out.str(), "step,value\r\n" + field + ",0.25\r\n");
    }
}

} // namespace
