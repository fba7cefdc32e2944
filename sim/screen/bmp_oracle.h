// "Is this picture shown here": a BMP file read by a small reader of the
// harness's own (uncompressed 8- and 24-bit files, as the supplied bitmaps
// are) and compared pixel by pixel with the screen at the panel's
// precision.
#pragma once

#include "sim/screen/framebuffer.h"

#include <optional>
#include <string>
#include <vector>

namespace simscreen
{

struct BmpPixels {
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<unsigned int> rgb; // top row first, 0x00RRGGBB
    unsigned int at(unsigned int x, unsigned int y) const { return rgb[y * width + x]; }
};

std::optional<BmpPixels> ReadBmpPixels(const std::string &file, std::string &error);

// The top-left w x h of the picture is on screen with its corner at (x, y).
bool PixelsShownAt(const simscreen::Framebuffer &screen, const BmpPixels &picture, unsigned int x,
                   unsigned int y, unsigned int w, unsigned int h);

// Two colours as the panel stores them (5, 6 and 5 bits) are the same.
bool SameAtPanelPrecision(unsigned int a, unsigned int b);

} // namespace simscreen
