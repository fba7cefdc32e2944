// Writes Windows BMP files in the forms the instrument reads: bottom-up,
// uncompressed, 1, 8 or 24 bits per pixel, rows padded to four bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmpPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned int depth = 24; // 1, 8 or 24
    // Colour table of depths 1 and 8 (0x00RRGGBB); written padded with
    // black to the 2 or 256 entries the instrument reads.
    std::vector<uint32_t> palette;
    // Top row first. Depth 24: red, green, blue per pixel; depths 1 and 8:
    // one palette index per pixel.
    std::vector<uint8_t> pixels;
};

// The whole file; empty when the picture is inconsistent (unknown depth,
// pixel count or palette size that does not fit).
std::vector<uint8_t> EncodeBmp(const BmpPicture &picture);

// Writes the file; false with `error` filled on failure.
bool WriteBmpFile(const BmpPicture &picture, const std::string &path, std::string &error);
