/*
 * Builds sample pictures whose pixels are computed from their coordinates, so a test can recompute
 * any expected pixel without a stored image. Pixels go in row by row from y = 0 with no row
 * padding, three bytes each at depth 24 and one byte each at depths 8 and 1.
 */
#include "tests/gui/draw/bmp_samples.h"

uint32_t PatternColour(uint32_t x, uint32_t y)
{
    // Each channel wraps within its own byte: x = 52 gives red 260, stored as 4, and never spills
    // into its neighbour.
    return ((5 * x) & 0xFF) << 16 | ((7 * y) & 0xFF) << 8 | ((3 * (x + y)) & 0xFF);
}

BmpPicture Pattern24(uint32_t width, uint32_t height)
{
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = 24;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t rgb = PatternColour(x, y);
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb)});
        }
    }
    return picture;
}

BmpPicture Pattern8(uint32_t width, uint32_t height)
{
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = 8;
    for (uint32_t i = 0; i < 256; i++)
        picture.palette.push_back(PatternColour(i, 255 - i));
    for (uint32_t y = 0; y < height; y++) {
        // The cast wraps the index: x = 250, y = 10 gives 270, entry 14.
        for (uint32_t x = 0; x < width; x++)
            picture.pixels.push_back(static_cast<uint8_t>(x + 2 * y));
    }
    return picture;
}

bool CheckerBitSet(uint32_t x, uint32_t y)
{
    return (x / 3 + y / 3) % 2 == 0;
}

BmpPicture Checker1(uint32_t width, uint32_t height, uint32_t clear, uint32_t set)
{
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = 1;
    picture.palette = {clear, set};
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++)
            picture.pixels.push_back(CheckerBitSet(x, y) ? 1 : 0);
    }
    return picture;
}

// Writes the low byte first; bytes must already reach field + size.
void PatchLe(std::vector<uint8_t> &bytes, BmpField field, uint32_t value, int size)
{
    for (int i = 0; i < size; i++)
        bytes[field + i] = static_cast<uint8_t>(value >> (8 * i));
}
