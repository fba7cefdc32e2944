// Pictures and BMP files for the decoder's tests and fuzzers: a pattern
// whose every pixel tells where it came from, and the header fields a
// damaged file gets wrong.
#pragma once

#include "tools/bitmaps/bmp_writer.h"

#include <cstdint>
#include <vector>

// Red = 5 x, green = 7 y, blue = 3 (x + y), each modulo 256.
uint32_t PatternColour(uint32_t x, uint32_t y);
BmpPicture Pattern24(uint32_t width, uint32_t height);
// Index (x + 2 y) mod 256 into a table whose entry i is PatternColour(i, 255 - i).
BmpPicture Pattern8(uint32_t width, uint32_t height);
// A checkerboard of 3-pixel squares in the two colours; the top-left square is set.
BmpPicture Checker1(uint32_t width, uint32_t height, uint32_t clear, uint32_t set);
bool CheckerBitSet(uint32_t x, uint32_t y);

// Byte offsets of the header fields.
enum BmpField {
    BMP_TYPE = 0,
    BMP_DATA_OFFSET = 10,
    BMP_INFO_SIZE = 14,
    BMP_WIDTH = 18,
    BMP_HEIGHT = 22,
    BMP_BIT_COUNT = 28,
    BMP_COMPRESSION = 30,
};
void PatchLe(std::vector<uint8_t> &bytes, BmpField field, uint32_t value, int size = 4);
