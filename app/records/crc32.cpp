/*
 * Runs a buffer byte by byte through a 256-entry table that is built at compile time.
 */
#include "app/records/crc32.h"

#include <array>

namespace
{

// Entry i is the CRC register after the eight bits of byte i, lowest bit first.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1u) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

uint32_t RecordCrc32(const void *data, size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    // With length 0 the initial value meets the final XOR and the result is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++)
        crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
