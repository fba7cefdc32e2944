/*
 * Turns a text into the ink pattern its font file gives it and looks for that pattern in a given
 * colour on the simulated screen. RenderText cuts the glyph cells out of the font, trims them and
 * lays them side by side in one mask; MaskShownAt tests that mask at one position, and FindMask
 * tries it across a region through MaskShownAt. No state is kept between calls, so one rendered
 * mask can serve many searches.
 */
#include "sim/scenario/text_oracle.h"

#include "sim/scenario/bmp_oracle.h"

#include <cstdint>
#include <fstream>

namespace scenario
{

namespace
{

constexpr unsigned int kGap = 1;

uint32_t ReadLe32(const unsigned char *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One glyph cell as ink columns, trimmed to its inked columns.
struct Glyph {
    unsigned int width = 0;
    std::vector<std::vector<bool>> rows; // rows[y][x], x < width
};

} // namespace

std::optional<InkMask> RenderText(const std::string &font_file, const std::string &text,
                                  std::string &error)
{
    std::ifstream font(font_file, std::ios::binary);
    unsigned char header[32];
    if (!font.read(reinterpret_cast<char *>(header), sizeof header) ||
        ReadLe32(header) != 0x544E462Eu) {
        error = "cannot read a font header from " + font_file;
        return std::nullopt;
    }
    const uint32_t cell_w = ReadLe32(header + 16);
    const uint32_t cell_h = ReadLe32(header + 20);
    const uint32_t count = ReadLe32(header + 24);
    const uint32_t data = ReadLe32(header + 28);
    // Each row of a cell starts on a byte boundary: a cell 12 pixels wide takes 2 bytes a row.
    const uint32_t row_bytes = (cell_w + 7) / 8;
    // The upper bound also keeps the cell buffer below at 512 bytes or less, whatever the file
    // claims.
    if (cell_w == 0 || cell_h == 0 || cell_w > 64 || cell_h > 64) {
        error = "unexpected cell size in " + font_file;
        return std::nullopt;
    }

    std::vector<Glyph> glyphs;
    // Taken as unsigned char, so that bytes from 128 up index glyphs instead of turning negative.
    for (unsigned char code : text) {
        if (code >= count) {
            error = "the font has no glyph " + std::to_string(code);
            return std::nullopt;
        }
        std::vector<unsigned char> cell(row_bytes * cell_h);
        font.seekg(static_cast<std::streamoff>(data + code * cell.size()));
        if (!font.read(reinterpret_cast<char *>(cell.data()),
                       static_cast<std::streamsize>(cell.size()))) {
            error = "the font file ends inside glyph " + std::to_string(code);
            return std::nullopt;
        }
        // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of the row's second
        // byte.
        auto inked = [&](unsigned int x, unsigned int y) {
            return (cell[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
        };
        // Starting one past the last column, first keeps that value only if no pixel is inked,
        // which marks the cell as blank below.
        unsigned int first = cell_w, last = 0;
        for (unsigned int y = 0; y < cell_h; y++)
            for (unsigned int x = 0; x < cell_w; x++)
                if (inked(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        Glyph glyph;
        if (first == cell_w) {
            // Without ink there is nothing to trim to, so the width comes from the cell: 6 columns
            // for a cell 16 wide.
            glyph.width = 3 * cell_w / 8; // a blank
            glyph.rows.assign(cell_h, std::vector<bool>(glyph.width, false));
        } else {
            glyph.width = last - first + 1;
            for (unsigned int y = 0; y < cell_h; y++) {
                std::vector<bool> row(glyph.width);
                for (unsigned int x = 0; x < glyph.width; x++)
                    row[x] = inked(first + x, y);
                glyph.rows.push_back(row);
            }
        }
        glyphs.push_back(glyph);
    }

    InkMask mask;
    mask.height = cell_h;
    std::vector<unsigned int> starts;
    unsigned int pen = 0;
    for (const Glyph &glyph : glyphs) {
        starts.push_back(pen);
        // The width ends at the last glyph, without its trailing gap, while the pen moves on past
        // a gap for each neighbour. Glyphs 5 and 7 wide start at 0 and 7 and give a mask 14 wide.
        mask.width = pen + glyph.width;
        pen += kGap + glyph.width + kGap;
    }
    mask.ink.assign(mask.width * mask.height, false);
    for (size_t i = 0; i < glyphs.size(); i++)
        for (unsigned int y = 0; y < cell_h; y++)
            for (unsigned int x = 0; x < glyphs[i].width; x++)
                if (glyphs[i].rows[y][x])
                    mask.ink[y * mask.width + starts[i] + x] = true;
    return mask;
}

// Compares the screen at the mask's ink positions only. A mask without ink, from an empty text or
// one of blanks, is reported as not shown, since it would otherwise match everywhere.
bool MaskShownAt(const simdev::Framebuffer &screen, const InkMask &mask, unsigned int x,
                 unsigned int y, unsigned int colour)
{
    const auto &layout = screen.layout();
    if (x + mask.width > layout.width || y + mask.height > layout.height)
        return false;
    bool any_ink = false;
    for (unsigned int my = 0; my < mask.height; my++)
        for (unsigned int mx = 0; mx < mask.width; mx++)
            if (mask.at(mx, my)) {
                any_ink = true;
                if (!SameAtPanelPrecision(screen.pixel_rgb(x + mx, y + my), colour))
                    return false;
            }
    return any_ink;
}

// Tries positions row by row, so the topmost match wins and, within a row, the leftmost. The
// bounds are inclusive and apply to the mask's top-left corner; its right and bottom parts may
// reach beyond x1 and y1.
std::optional<std::pair<unsigned int, unsigned int>>
FindMask(const simdev::Framebuffer &screen, const InkMask &mask, unsigned int colour,
         unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1)
{
    const auto &layout = screen.layout();
    // Must come before the subtractions below, which would wrap round for a mask larger than the
    // screen.
    if (mask.width > layout.width || mask.height > layout.height)
        return std::nullopt;
    // Limits the corner to places where the mask still fits: 14 wide on a screen of 800, x stops
    // at 786.
    x1 = std::min(x1, layout.width - mask.width);
    y1 = std::min(y1, layout.height - mask.height);
    for (unsigned int y = y0; y <= y1; y++)
        for (unsigned int x = x0; x <= x1; x++)
            if (MaskShownAt(screen, mask, x, y, colour))
                return std::make_pair(x, y);
    return std::nullopt;
}

} // namespace scenario
