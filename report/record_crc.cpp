#include "report/record_crc.h"

#include <zlib.h>

#include <cstdio>

namespace fctreport
{
namespace
{

constexpr std::string_view kCrcMember = ",\"crc\":\"";
// `,"crc":"` + 8 hex digits + `"}`
constexpr std::size_t kTailBytes = kCrcMember.size() + 8 + 2;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::uint32_t Crc32(std::string_view bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as unsigned int: feed a long run in pieces.
    while (!bytes.empty()) {
        std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(piece));
        bytes.remove_prefix(piece);
    }
    return static_cast<std::uint32_t>(crc);
}

bool LineCrcMatches(std::string_view line, std::string &why)
{
    if (line.size() < kTailBytes + 1 ||
        line.substr(line.size() - kTailBytes, kCrcMember.size()) != kCrcMember ||
        line.substr(line.size() - 2) != "\"}") {
        why = "no CRC member at the end of the line";
        return false;
    }
    std::uint32_t stated = 0;
    for (char c : line.substr(line.size() - 10, 8)) {
        int digit = HexDigit(c);
        if (digit < 0) {
            why = "the CRC is not 8 lower-case hex digits";
            return false;
        }
        stated = stated << 4 | static_cast<std::uint32_t>(digit);
    }
    if (Crc32(line.substr(0, line.size() - kTailBytes)) != stated) {
        why = "CRC does not match";
        return false;
    }
    return true;
}

std::string SealLine(std::string_view prefix)
{
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32(prefix)));
    std::string line(prefix);
    line += kCrcMember;
    line += crc;
    line += "\"}";
    return line;
}

} // namespace fctreport
