/*
 * Builds a font file in memory: a 32-byte header of little-endian words, then one fixed-size
 * bitmap cell per code, in code order.
 */
#include "tests/gui/draw/font_samples.h"

#include <cstddef>

namespace
{

void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeFont(const FontSample &sample)
{
    // Rows are padded to whole bytes: 16 columns take 2, 17 take 3.
    const uint32_t row_bytes = (sample.width + 7) / 8;
    const size_t glyph_bytes = static_cast<size_t>(row_bytes) * sample.height;
    std::vector<uint8_t> bytes(32 + glyph_bytes * sample.count, 0);
    bytes[0] = '.';
    bytes[1] = 'F';
    bytes[2] = 'N';
    bytes[3] = 'T';
    PutLe32(bytes, 4, static_cast<uint32_t>(bytes.size()));
    PutLe32(bytes, 8, 1);
    PutLe32(bytes, 16, sample.width);
    PutLe32(bytes, 20, sample.height);
    PutLe32(bytes, 24, sample.count);
    PutLe32(bytes, 28, 32);
    // Codes must be below count and columns below width, or ink lands outside its cell.
    for (const auto &glyph : sample.columns) {
        uint8_t *cell = &bytes[32 + glyph_bytes * glyph.first];
        for (uint32_t row = 0; row < sample.height; row++) {
            // The leftmost pixel is the top bit: columns 4 to 11 give 0x0F, 0xF0.
            for (uint32_t x = glyph.second.first; x <= glyph.second.second; x++)
                cell[row * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return bytes;
}
