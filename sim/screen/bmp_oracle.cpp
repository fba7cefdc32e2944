/*
 * Decodes a BMP file into rows of colours and compares a part of them with the simulated screen.
 * ReadBmpPixels resolves row order, row padding and palette, so that PixelsShownAt can walk
 * picture and screen with the same coordinates. Both colours then pass through
 * SameAtPanelPrecision, which drops the bits a 16-bit panel cannot hold.
 */
#include "sim/screen/bmp_oracle.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace simscreen
{

namespace
{

uint32_t Le(const std::vector<unsigned char> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

} // namespace

bool SameAtPanelPrecision(unsigned int a, unsigned int b)
{
    // Keeps the upper 5, 6 and 5 bits of red, green and blue: 0x0000FF equals 0x0000F8, but not
    // 0x0000F7.
    return (a & 0xF8FCF8u) == (b & 0xF8FCF8u);
}

std::optional<BmpPixels> ReadBmpPixels(const std::string &file, std::string &error)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    // A file that cannot be opened gives an empty buffer and ends here too; the size also covers
    // the fixed header fields read below.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        error = file + " is not a BMP file";
        return std::nullopt;
    }
    const uint32_t offset = Le(b, 10, 4);
    const uint32_t header = Le(b, 14, 4);
    const auto width = static_cast<int32_t>(Le(b, 18, 4));
    const auto height = static_cast<int32_t>(Le(b, 22, 4));
    const uint32_t bits = Le(b, 28, 2);
    const uint32_t compression = Le(b, 30, 4);
    if (width <= 0 || height == 0 || compression != 0 || (bits != 8 && bits != 24)) {
        error = file + ": only uncompressed 8- and 24-bit pictures are read here";
        return std::nullopt;
    }
    const unsigned int rows = static_cast<unsigned int>(height < 0 ? -height : height);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
    const size_t row_bytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (offset + row_bytes * rows > b.size()) {
        error = file + " is truncated";
        return std::nullopt;
    }
    BmpPixels pixels;
    pixels.width = static_cast<unsigned int>(width);
    pixels.height = rows;
    const size_t palette = 14 + header;
    for (unsigned int y = 0; y < rows; y++) {
        // A positive height means the bottom row is stored first, a negative one the top row.
        const unsigned int stored = height > 0 ? rows - 1 - y : y;
        const size_t row = offset + stored * row_bytes;
        for (unsigned int x = 0; x < pixels.width; x++) {
            // An 8-bit pixel is an index into 4-byte palette entries, which follow the headers;
            // both kinds hold blue, green, red in that order.
            size_t at = bits == 24 ? row + 3 * x : palette + 4 * size_t{b[row + x]};
            if (at + 3 > b.size()) {
                error = file + ": a palette index beyond the file";
                return std::nullopt;
            }
            pixels.rgb.push_back(uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 1]} << 8 | b[at]);
        }
    }
    return pixels;
}

bool PixelsShownAt(const simscreen::Framebuffer &screen, const BmpPixels &picture, unsigned int x,
                   unsigned int y, unsigned int w, unsigned int h)
{
    // Checked first because neither the picture's nor the screen's pixel lookup checks its
    // coordinates.
    if (w > picture.width || h > picture.height || x + w > screen.layout().width ||
        y + h > screen.layout().height)
        return false;
    for (unsigned int py = 0; py < h; py++)
        for (unsigned int px = 0; px < w; px++)
            if (!SameAtPanelPrecision(screen.pixel_rgb(x + px, y + py), picture.at(px, py)))
                return false;
    return true;
}

} // namespace simscreen
