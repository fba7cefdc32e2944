// The CRC that ends every record line: CRC-32 (zlib's) of the line's bytes
// up to the `,"crc":"` of its last member, as 8 lower-case hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fctreport
{

std::uint32_t Crc32(std::string_view bytes);

// True when the line ends in `,"crc":"hhhhhhhh"}` and hhhhhhhh is the CRC of
// what comes before; otherwise `why` says what is wrong.
bool LineCrcMatches(std::string_view line, std::string &why);

// The line for a prefix (`{...` without its closing brace): the prefix, its
// CRC member and the brace.
std::string SealLine(std::string_view prefix);

} // namespace fctreport
