/*
 * Renders a text from a bitmap font file into an InkMask and decides whether that mask stands on
 * the framebuffer in one colour. RenderText builds the mask; MaskShownAt judges one place and
 * FindMask a range of places, both through ShownOnPlane, which reads colour hits from a
 * ColourPlane and offsets from MaskPixels. PlaneFor has to cover every cell and side column
 * ShownOnPlane looks at, as the plane does not check its bounds. TextFinder takes the colour from
 * the screen itself and leaves the verdict to MaskShownAt.
 */
#include "sim/screen/text_oracle.h"

#include "sim/screen/bmp_oracle.h"
#include "sim/screen/screenshot.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace simscreen
{

namespace
{

constexpr unsigned int kGap = 1;

// Least significant byte first, whatever the host's own order: 10 00 00 00 gives 16.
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
    // Rows start on a byte boundary, so a cell 12 pixels wide takes 2 bytes a row.
    const uint32_t row_bytes = (cell_w + 7) / 8;
    if (cell_w == 0 || cell_h == 0 || cell_w > 64 || cell_h > 64) {
        error = "unexpected cell size in " + font_file;
        return std::nullopt;
    }

    std::vector<Glyph> glyphs;
    // Unsigned, so that bytes from 0x80 up select glyphs 128 to 255 instead of turning negative.
    for (unsigned char code : text) {
        if (code >= count) {
            error = "the font has no glyph " + std::to_string(code);
            return std::nullopt;
        }
        std::vector<unsigned char> cell(row_bytes * cell_h);
        // Cells lie one after another from `data`: with 16 x 24 cells of 48 bytes, glyph 65 starts
        // 3120 bytes in.
        font.seekg(static_cast<std::streamoff>(data + code * cell.size()));
        if (!font.read(reinterpret_cast<char *>(cell.data()),
                       static_cast<std::streamsize>(cell.size()))) {
            error = "the font file ends inside glyph " + std::to_string(code);
            return std::nullopt;
        }
        // The highest bit is the leftmost pixel: x = 10 is bit 5 of the row's second byte.
        auto inked = [&](unsigned int x, unsigned int y) {
            return (cell[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
        };
        // `first` starts one past the last column and keeps that value only when the cell has no
        // ink, which is the test for a blank below.
        unsigned int first = cell_w, last = 0;
        for (unsigned int y = 0; y < cell_h; y++)
            for (unsigned int x = 0; x < cell_w; x++)
                if (inked(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        Glyph glyph;
        if (first == cell_w) {
            // There is no ink to trim to, so the width is a share of the cell: 6 pixels for a cell
            // 16 wide.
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
    // The gaps before the first glyph and after the last stay out of the mask. Glyphs 5 and 7 wide
    // start at 0 and 7 and give a mask 14 wide. An empty text leaves the width at 0, which the
    // searches refuse.
    for (const Glyph &glyph : glyphs) {
        starts.push_back(pen);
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

namespace
{

// Which pixels of a screen rectangle have the colour, read once so that a
// search over many places does not decode every pixel again and again.
class ColourPlane
{
  public:
    // Both corners are included and have to lie on the screen.
    ColourPlane(const simscreen::Framebuffer &screen, unsigned int colour, unsigned int x0,
                unsigned int y0, unsigned int x1, unsigned int y1)
        : x0_(x0), y0_(y0), width_(x1 - x0 + 1)
    {
        hits_.reserve(size_t{width_} * (y1 - y0 + 1));
        for (unsigned int y = y0; y <= y1; y++)
            for (unsigned int x = x0; x <= x1; x++)
                hits_.push_back(SameAtPanelPrecision(screen.pixel_rgb(x, y), colour));
    }
    // Takes screen coordinates, not offsets into the plane; a place outside the rectangle would
    // index wrongly or wrap below zero.
    bool at(unsigned int x, unsigned int y) const
    {
        return hits_[size_t{y - y0_} * width_ + (x - x0_)] != 0;
    }

  private:
    unsigned int x0_, y0_, width_;
    std::vector<unsigned char> hits_;
};

// A neighbour's gap and its first inked column, on either side.
constexpr unsigned int kMargin = 2 * kGap + 1;

// The mask's pixels as offsets, ink first: at most places the first ink
// pixel already fails.
struct MaskPixels {
    std::vector<std::pair<unsigned int, unsigned int>> ink, blank;
    // Every mask pixel lands in exactly one of the two lists, so checking both covers the whole
    // mask.
    explicit MaskPixels(const InkMask &mask)
    {
        for (unsigned int my = 0; my < mask.height; my++)
            for (unsigned int mx = 0; mx < mask.width; mx++)
                (mask.at(mx, my) ? ink : blank).emplace_back(mx, my);
    }
};

bool ShownOnPlane(const ColourPlane &plane, const InkMask &mask, const MaskPixels &pixels,
                  unsigned int screen_width, unsigned int x, unsigned int y)
{
    // A mask of blanks alone would match any empty area, so it counts as not shown.
    if (pixels.ink.empty())
        return false;
    for (const auto &[mx, my] : pixels.ink)
        if (!plane.at(x + mx, y + my))
            return false;
    for (const auto &[mx, my] : pixels.blank)
        if (plane.at(x + mx, y + my))
            return false;
    // Looks only at the mask's own rows; the same colour above or below the text does not matter.
    auto column_clear = [&](unsigned int column) {
        for (unsigned int my = 0; my < mask.height; my++)
            if (plane.at(column, y + my))
                return false;
        return true;
    };
    // Three columns on each side. Those beyond the screen edge count as clear, and `x >= m` also
    // keeps x - m from wrapping: at x = 1 only column 0 is read on the left.
    for (unsigned int m = 1; m <= kMargin; m++) {
        if (x >= m && !column_clear(x - m))
            return false;
        const unsigned int right = x + mask.width - 1 + m;
        if (right < screen_width && !column_clear(right))
            return false;
    }
    return true;
}

// The plane needed to judge the places [x0, x1] x [y0, y1].
ColourPlane PlaneFor(const simscreen::Framebuffer &screen, const InkMask &mask, unsigned int colour,
                     unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1)
{
    // Widened by the margin and cut at the screen edges just as ShownOnPlane skips columns there.
    // A 14-wide mask judged at x = 100 alone needs columns 97 to 116. Rows are not cut, so callers
    // first make sure the mask fits.
    const unsigned int width = screen.layout().width;
    return ColourPlane(screen, colour, x0 >= kMargin ? x0 - kMargin : 0, y0,
                       std::min(width - 1, x1 + mask.width - 1 + kMargin), y1 + mask.height - 1);
}

} // namespace

bool MaskShownAt(const simscreen::Framebuffer &screen, const InkMask &mask, unsigned int x,
                 unsigned int y, unsigned int colour)
{
    const auto &layout = screen.layout();
    // Has to come before PlaneFor, which would otherwise read rows below the screen.
    if (mask.width == 0 || x + mask.width > layout.width || y + mask.height > layout.height)
        return false;
    return ShownOnPlane(PlaneFor(screen, mask, colour, x, y, x, y), mask, MaskPixels(mask),
                        layout.width, x, y);
}

std::vector<std::pair<unsigned int, unsigned int>>
FindMask(const simscreen::Framebuffer &screen, const InkMask &mask, unsigned int colour,
         unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1)
{
    std::vector<std::pair<unsigned int, unsigned int>> places;
    const auto &layout = screen.layout();
    // Without this check the subtractions below would wrap for a mask larger than the screen.
    if (mask.width == 0 || mask.width > layout.width || mask.height > layout.height)
        return places;
    // The last place where the mask still fits: 786 for a 14-wide mask on 800 columns. This also
    // brings the default limits of ~0u into range.
    x1 = std::min(x1, layout.width - mask.width);
    y1 = std::min(y1, layout.height - mask.height);
    if (x0 > x1 || y0 > y1)
        return places;
    const ColourPlane plane = PlaneFor(screen, mask, colour, x0, y0, x1, y1);
    const MaskPixels pixels(mask);
    for (unsigned int y = y0; y <= y1; y++)
        for (unsigned int x = x0; x <= x1; x++)
            if (ShownOnPlane(plane, mask, pixels, layout.width, x, y))
                places.emplace_back(x, y);
    return places;
}

// Keeps a reference to the mask, not a copy, so the mask has to outlive the finder and stay
// unchanged.
TextFinder::TextFinder(const InkMask &mask) : mask_(mask)
{
    for (unsigned y = 0; y < mask.height; y++)
        for (unsigned x = 0; x < mask.width; x++)
            (mask.at(x, y) ? ink_ : blank_).emplace_back(x, y);
}

bool TextFinder::ShownAt(const simscreen::Framebuffer &screen, const simscreen::RgbImage &pixels,
                         unsigned x, unsigned y) const
{
    if (ink_.empty() || x + mask_.width > pixels.width || y + mask_.height > pixels.height)
        return false;
    // The guard above makes ink_[0] exist. Should this pixel belong to something else, the other
    // ink and blank pixels or the margin refuse the place.
    const uint32_t colour = pixels.at(x + ink_[0].first, y + ink_[0].second);
    auto inked = [&](const std::pair<unsigned, unsigned> &dot) {
        // Exact equality here, unlike the panel-precision comparison in MaskShownAt: ink pixels
        // that differ at all rule the place out.
        return pixels.at(x + dot.first, y + dot.second) == colour;
    };
    // A field of one colour fails at its first blank pixel.
    if (!blank_.empty() && inked(blank_[0]))
        return false;
    if (!std::all_of(ink_.begin(), ink_.end(), inked) ||
        std::any_of(blank_.begin(), blank_.end(), inked))
        return false;
    return MaskShownAt(screen, mask_, x, y, colour);
}

// Needs no decoded picture: MaskShownAt reads just the cells and margins of this one place.
bool TextFinder::ShownAt(const simscreen::Framebuffer &screen, unsigned x, unsigned y) const
{
    const auto &layout = screen.layout();
    if (ink_.empty() || x + mask_.width > layout.width || y + mask_.height > layout.height)
        return false;
    return MaskShownAt(screen, mask_, x, y,
                       screen.pixel_rgb(x + ink_[0].first, y + ink_[0].second));
}

bool TextFinder::ShownAnywhere(const simscreen::Framebuffer &screen) const
{
    // Decoded once for all places; only those that pass the quick look read the framebuffer again.
    const simscreen::RgbImage pixels = simscreen::ScreenImage(screen);
    // Written as a sum, so a mask larger than the screen gives no places instead of a wrapped
    // limit.
    for (unsigned y = 0; y + mask_.height <= pixels.height; y++)
        for (unsigned x = 0; x + mask_.width <= pixels.width; x++)
            if (ShownAt(screen, pixels, x, y))
                return true;
    return false;
}

} // namespace simscreen
