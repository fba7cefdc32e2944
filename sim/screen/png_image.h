// PNG files of 8-bit RGB pictures, written and read with libpng: the
// simulator's screenshots, and the pictures tests compare with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simscreen
{

struct RgbImage {
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<uint32_t> rgb; // row by row, top first, 0x00RRGGBB
    uint32_t at(unsigned int x, unsigned int y) const { return rgb[y * width + x]; }
};

// False with `error` filled when the file cannot be written.
bool WritePng(const std::string &path, const RgbImage &image, std::string &error);
// Any PNG, converted to 8-bit RGB; empty with `error` filled when the file
// cannot be read or is not a PNG.
std::optional<RgbImage> ReadPng(const std::string &path, std::string &error);

} // namespace simscreen
