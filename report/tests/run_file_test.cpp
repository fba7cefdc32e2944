// The record reader against files as a station writes them, and as cards,
// power cuts and copies damage them.
#include "report/record_crc.h"
#include "report/run_file.h"
#include "report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace
{

using namespace fctreport;
using reporttest::Step;
using reporttest::Window;

const std::string kRun = "0123456789abcdef0123456789abcdef";
// Unit, UTC start and run id joined by underscores, which is what the reader falls back on when
// the start line is lost.
const std::string kName = "K750-1_20250301T080000Z_" + kRun + ".jsonl";

// A file's lines without their newlines.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    // Text after the last newline is dropped: "a\nb" gives only "a".
    for (std::size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

// A five-line run: start, three steps (the second fails), end.
std::vector<std::string> FiveLines()
{
    RunWriter run(kRun);
    RunHeader header;
    header.unit = "K750-1";
    header.serial = "K750-1";
    header.stage = "mainboard";
    header.station = "st-01";
    std::string sha256(64, 'a');
    header.limits_sha256 = sha256;
    run.Start(header, "2025-03-01T08:00:00.000Z");
    run.Step(Step("mb.voltage", "2025-03-01T08:00:05.000Z", {Window("TP97", 3.3, 3.1, 3.5)}));
    // 0.35 lies above the upper limit 0.3, so Window marks the measurement failed and Step passes
    // that on to the line.
    run.Step(Step("mb.adc", "2025-03-01T08:00:06.000Z", {Window("adc", 0.35, 0.2, 0.3)}));
    run.Step(Step("mb.usb", "2025-03-01T08:00:07.000Z", {Window("hosts", 1, 0.5, 1.5)}));
    run.End("fail", {"mb.adc"}, "next-unit", "2025-03-01T08:00:08.000Z");
    return Lines(run.text());
}

std::string Join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

// A line with a good CRC around whatever JSON text it is given.
std::string Sealed(const std::string &json)
{
    // The closing brace comes off because SealLine appends the crc member and a brace of its own.
    return SealLine(json.substr(0, json.size() - 1));
}

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    // If the text to replace is not there, find gives npos and replace throws. A case whose
    // pattern no longer fits the written lines therefore fails instead of testing an unchanged
    // line.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The CRC from its definition, bit by bit: reflected 0xEDB88320, no table.
std::uint32_t BitwiseCrc32(std::string_view bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a 1 is shifted out: a crc of 1 becomes 0xedb88320.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(RecordCrc, IsZlibsCrc32AndCoversTheLineUpToItsCrcMember)
{
    EXPECT_EQ(Crc32("123456789"), 0xcbf43926u);
    std::string prefix = R"({"type":"step","seq":1)";
    // Eight digits, padded with leading zeros, and the terminating null.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", BitwiseCrc32(prefix));
    std::string line = SealLine(prefix);
    EXPECT_EQ(line, prefix + ",\"crc\":\"" + hex + "\"}");
    std::string why;
    EXPECT_TRUE(LineCrcMatches(line, why)) << why;
    // Turns the y of "type" into an x. The crc member itself stays whole, so the reason must be
    // the mismatch and not a missing member.
    line[3] ^= 0x01;
    EXPECT_FALSE(LineCrcMatches(line, why));
    EXPECT_EQ(why, "CRC does not match");
}

// Long texts are folded 64 and 16 bytes at a time and their last bytes
// taken one by one: every length and start address gives the plain CRC.
TEST(RecordCrc, EveryLengthAndAlignmentGivesTheBitwiseCrc)
{
    // A fixed seed makes a failure repeat with the same bytes.
    std::mt19937 random(22);
    std::string bytes(600, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length = 0; length + offset <= 520; ++length) {
            // A view into the one buffer, not a copy, so that the offset really shifts the start
            // address. Offset and length together stay within 520 of the 600 bytes.
            std::string_view text(bytes.data() + offset, length);
            ASSERT_EQ(Crc32(text), BitwiseCrc32(text))
                << "offset " << offset << " length " << length;
        }
    EXPECT_EQ(Crc32(std::string(100000, '\xff')), BitwiseCrc32(std::string(100000, '\xff')));
}

TEST(RunFile, AGoodRunReadsWhole)
{
    RunFile file = ParseRunFile(Join(FiveLines()), "/card/fct-records/2025-03/" + kName);
    ASSERT_TRUE(file.refused.empty()) << file.refused;
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(file.run_id, kRun);
    // ASSERT, because the checks below dereference the header and a missing one must end the test
    // here.
    ASSERT_TRUE(file.header);
    EXPECT_EQ(file.header->unit, "K750-1");
    EXPECT_EQ(file.header->stage, "mainboard");
    ASSERT_EQ(file.lines.size(), 5u);
    const RecordLine &adc = file.lines[2];
    EXPECT_EQ(adc.step, "mb.adc");
    EXPECT_EQ(adc.outcome, "fail");
    ASSERT_EQ(adc.measurements.size(), 1u);
    EXPECT_DOUBLE_EQ(*adc.measurements[0].value, 0.35);
    EXPECT_DOUBLE_EQ(*adc.measurements[0].high, 0.3);
    EXPECT_EQ(file.lines[4].type, LineType::RunEnd);
    EXPECT_EQ(file.lines[4].failed, std::vector<std::string_view>{"mb.adc"});
}

// One way to spoil a line: the case's name for the trace, the function that returns the changed
// line, and a piece of the text the reported problem must contain.
struct Damage {
    const char *what;
    std::function<std::string(const std::string &line)> change; // of the third line
    const char *reported;
};

TEST(RunFile, ADamagedLineIsReportedWithItsNumberAndSkippedAndTheRestKept)
{
    // A sealed line ends in 18 characters: 8 for the comma, the member's name, the colon and the
    // opening quote, 8 hex digits, and 2 for the closing quote and brace. Cutting 18 and adding a
    // brace gives back the plain JSON object.
    const Damage damages[] = {
        {"a flipped byte",
         [](std::string l) {
             // The length and the crc member stay as they were; only the content no longer fits
             // its CRC.
             l[40] ^= 0x20;
             return l;
         },
         "CRC does not match"},
        {"no CRC", [](const std::string &l) { return l.substr(0, l.size() - 19) + "}"; },
         "no CRC member"},
        {"not JSON", [](const std::string &) { return SealLine("{\"type\":\"step\",,"); },
         "not a JSON object"},
        {"another run's line",
         [](const std::string &l) {
             // Sealed again after the change, like the cases below that edit a member, so that the
             // CRC is good and the reader gets as far as the rule under test.
             return Sealed(Replace(l.substr(0, l.size() - 18) + "}", kRun, std::string(32, 'f')));
         },
         "belongs to run ffff"},
        {"a sequence that goes back",
         [](const std::string &l) {
             // The line before has seq 1 as well, so this also shows that a repeated number is
             // refused, not only a smaller one.
             return Sealed(Replace(l.substr(0, l.size() - 18) + "}", "\"seq\":2", "\"seq\":1"));
         },
         "sequence 1 after 1"},
        {"a step without outcome",
         [](const std::string &l) {
             // The pattern reaches into "measurements" so that it hits the step's own outcome and
             // not the one inside its measurement.
             return Sealed(Replace(l.substr(0, l.size() - 18) + "}",
                                   "\"outcome\":\"fail\",\"measurements\"", "\"measurements\""));
         },
         "no \"outcome\" member"},
        {"a start that is no time",
         [](const std::string &l) {
             // The colon is the character right after 9, so a digit check that is off by one would
             // let it through. Including "started" in the pattern leaves the line's own time
             // alone.
             return Sealed(Replace(l.substr(0, l.size() - 18) + "}",
                                   "\"started\":\"2025-03-01T08:00:06",
                                   "\"started\":\"2025-03-01T08:00:0:"));
         },
         "\"started\" is not a time"},
        {"a value that is text",
         [](const std::string &l) {
             return Sealed(
                 Replace(l.substr(0, l.size() - 18) + "}", "\"value\":0.35", "\"value\":\"0.35\""));
         },
         "\"value\" is neither a number nor null"},
        {"a line over 1 MiB",
         [](const std::string &l) { return l + std::string(kMaxLineBytes, ' '); },
         "longer than 1 MiB"},
        {"an empty line", [](const std::string &) { return std::string(); }, "empty line"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<std::string> lines = FiveLines();
        lines[2] = damage.change(lines[2]);
        RunFile file = ParseRunFile(Join(lines), kName);
        ASSERT_TRUE(file.refused.empty()) << file.refused;
        ASSERT_EQ(file.problems.size(), 1u);
        EXPECT_EQ(file.problems[0].line_number, 3);
        EXPECT_NE(file.problems[0].what.find(damage.reported), std::string::npos)
            << file.problems[0].what;
        // Four of the five lines remain and index 2 now holds the former fourth. The jump from seq
        // 1 to 3 is not reported as a second problem.
        ASSERT_EQ(file.lines.size(), 4u);
        EXPECT_EQ(file.lines[2].seq, 3);
        // Nothing of the damaged line's measurements stays with the next.
        ASSERT_EQ(file.lines[2].measurements.size(), 1u);
        EXPECT_EQ(file.lines[2].measurements[0].name, "hosts");
        EXPECT_EQ(file.lines[3].type, LineType::RunEnd);
    }
}

// The file keeps what its texts view: the caller's bytes may go, and the
// file may move, its decoded texts (short ones too) going with it.
TEST(RunFile, ItsTextsOutliveTheCallersBytesAndMoveWithIt)
{
    RunWriter run(kRun);
    RunHeader header;
    header.unit = "K750-1";
    header.stage = "mainboard";
    // Quotes, tabs and newlines are escaped in JSON, so these texts have to be decoded and cannot
    // simply view the line's bytes.
    header.station = "st-\"1\"";
    run.Start(header, "2025-03-01T08:00:00.000Z");
    RecordLine step =
        Step("mb.\"q\"", "2025-03-01T08:00:05.000Z", {Window("t\tab", 3.3, 3.1, 3.5)});
    step.text = "line\nbreak";
    run.Step(step);
    run.End("pass", {"mb.\"q\""}, "next-unit", "2025-03-01T08:00:08.000Z");
    std::vector<std::string> written = Lines(run.text());

    auto bytes = std::make_unique<std::string>(run.text());
    std::vector<RunFile> files;
    files.push_back(ParseRunFile(*bytes, kName));
    // Overwritten before it is freed, so that a view left pointing into the caller's bytes shows
    // up as wrong text even if the freed memory is not reused.
    std::fill(bytes->begin(), bytes->end(), '#');
    bytes.reset();
    files.push_back(ParseRunFile(run.text(), kName)); // moves the first one
    RunFile file = std::move(files.front());
    // Destroys the moved-from file and its neighbour, so the checks below rest on what the moved
    // file itself holds.
    files.clear();

    ASSERT_TRUE(file.refused.empty()) << file.refused;
    ASSERT_EQ(file.lines.size(), 3u);
    EXPECT_EQ(file.run_id, kRun);
    EXPECT_EQ(file.header->station, "st-\"1\"");
    const RecordLine &line = file.lines[1];
    EXPECT_EQ(line.step, "mb.\"q\"");
    EXPECT_EQ(line.t, "2025-03-01T08:00:05.000Z");
    EXPECT_EQ(line.text, "line\nbreak");
    ASSERT_EQ(line.measurements.size(), 1u);
    EXPECT_EQ(line.measurements[0].name, "t\tab");
    EXPECT_EQ(line.measurements[0].outcome, "pass");
    EXPECT_EQ(file.lines[2].failed, std::vector<std::string_view>{"mb.\"q\""});
    // Each line's source is the written line without its newline, escapes still in place.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(file.lines[i].source, written[i]);
}

TEST(RunFile, ATornLastLineIsReportedAndOneWithItsCrcIsKept)
{
    std::string text = Join(FiveLines());
    // The newline and the 18 characters of the CRC tail make 19; cutting 12 leaves the line ending
    // in the member's name and colon, without its digits.
    RunFile torn = ParseRunFile(text.substr(0, text.size() - 12), kName);
    ASSERT_EQ(torn.problems.size(), 1u);
    EXPECT_EQ(torn.problems[0].line_number, 5);
    EXPECT_NE(torn.problems[0].what.find("torn last line"), std::string::npos);
    EXPECT_EQ(torn.lines.size(), 4u);

    // Only the newline is missing here. The CRC proves the line complete, so it counts as a good
    // one.
    RunFile whole = ParseRunFile(text.substr(0, text.size() - 1), kName);
    EXPECT_TRUE(whole.problems.empty());
    EXPECT_EQ(whole.lines.size(), 5u);
}

TEST(RunFile, WithoutItsStartLineTheFilesNameTellsUnitAndStart)
{
    std::vector<std::string> lines = FiveLines();
    // One flipped bit breaks the start line's CRC, and the header goes with it.
    lines[0][50] ^= 0x01;
    // The unit has an underscore of its own, so the name can only be split correctly from its
    // right end.
    RunFile file =
        ParseRunFile(Join(lines), "/card/x/K750_A-1_20250301T080000Z_" + kRun + ".jsonl");
    EXPECT_FALSE(file.header);
    EXPECT_EQ(file.lines.size(), 4u);
    EXPECT_EQ(file.name_unit, "K750_A-1");
    // The name carries whole seconds, so the milliseconds come back as 000.
    EXPECT_EQ(file.name_started, "2025-03-01T08:00:00.000Z");
}

TEST(RunFile, WhatIsNoRecordOfThisSchemaIsRefusedWhole)
{
    std::vector<std::string> future = FiveLines();
    // The line is sealed again, so its CRC is good and only the version speaks against it. The
    // four readable lines after it are dropped too.
    future[0] = Sealed(
        Replace(future[0].substr(0, future[0].size() - 18) + "}", "\"schema\":1", "\"schema\":2"));
    // The PNG header holds null bytes, which would end a C string early, so its length of 16 is
    // given. The lone step line shows that a file is refused when no line in it is good, while a
    // bad line among good ones is only skipped.
    const std::pair<std::string, const char *> cases[] = {
        {Join(future), "schema version 2 is not known"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a record file"},
        {"{\"type\":\"step\"}\n", "not a record file (line 1: no CRC member"},
        {"", "empty file"},
    };
    for (const auto &[bytes, reason] : cases) {
        RunFile file = ParseRunFile(bytes, kName);
        EXPECT_NE(file.refused.find(reason), std::string::npos) << file.refused;
        EXPECT_TRUE(file.lines.empty());
    }
}

} // namespace
