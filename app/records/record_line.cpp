/*
 * Seals a record by serialising it, dropping the closing brace, and adding the CRC of that prefix
 * as the last member. The check finds the CRC by its fixed distance from the end of the line and
 * recomputes it over the bytes as read, before any JSON is parsed.
 */
#include "app/records/record_line.h"

#include "app/records/crc32.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr char kCrcMember[] = ",\"crc\":\"";
// Without the terminating zero: 8 characters, which makes the whole tail 8 + 8 + 2 = 18.
constexpr size_t kCrcMemberLength = sizeof kCrcMember - 1;
// ,"crc":" then eight hex digits, a quote and the closing brace.
constexpr size_t kCrcTailLength = kCrcMemberLength + 8 + 2;

std::string Hex8(uint32_t value)
{
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

} // namespace

std::string SealLine(const RecordJson &body)
{
    // A text that is not UTF-8 (a device's bytes) is kept readable, not refused.
    std::string prefix = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The CRC member starts with a comma, so `body` needs at least one member.
    prefix.pop_back(); // the closing brace
    return prefix + kCrcMember + Hex8(RecordCrc32(prefix.data(), prefix.size())) + "\"}\n";
}

LineCheck CheckLine(const std::string &line)
{
    LineCheck check;
    if (line.size() < kCrcTailLength + 2)
        return check;
    const size_t tail = line.size() - kCrcTailLength;
    if (line.compare(tail, kCrcMemberLength, kCrcMember) != 0 ||
        line.compare(line.size() - 2, 2, "\"}") != 0)
        return check;
    const std::string digits = line.substr(tail + kCrcMemberLength, 8);
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos ||
        digits != Hex8(RecordCrc32(line.data(), tail)))
        return check;
    // Parsing without exceptions: bad JSON gives a discarded value, which is_object() refuses.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("seq") || !parsed["seq"].is_number_integer() ||
        !parsed.contains("type") || !parsed["type"].is_string() || !parsed.contains("run") ||
        !parsed["run"].is_string())
        return check;
    // Filled in only after every test, so a refused line keeps seq -1 and empty texts.
    check.good = true;
    check.seq = parsed["seq"].get<int64_t>();
    check.type = parsed["type"].get<std::string>();
    check.run = parsed["run"].get<std::string>();
    return check;
}

double RecordFloat(float value)
{
    char text[32];
    // to_chars writes no terminator; one byte is held back for the zero that strtod needs.
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    return strtod(text, nullptr);
}
