// "Is this text shown here": the expected text rendered straight from the
// font file into an ink mask, laid out on one line as the instrument lays
// out text (each glyph trimmed to its ink, one pixel of gap on either side,
// blanks six pixels wide), then compared with the pixels on screen. It
// reads the screen, not the program's variables, and the font file with a
// reader of its own, not the application's font code.
#pragma once

#include "sim/screen/framebuffer.h"
#include "sim/screen/png_image.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simscreen
{

struct InkMask {
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<bool> ink; // row by row
    bool at(unsigned int x, unsigned int y) const { return ink[y * width + x]; }
};

// The mask of `text` (bytes taken as code units, as the application makes
// its strings); empty with `error` set when the font file cannot be read.
std::optional<InkMask> RenderText(const std::string &font_file, const std::string &text,
                                  std::string &error);

// The text of the mask is shown at (x, y) in `colour`, and nothing more of
// that colour around it: every ink pixel has the colour (compared at the
// panel's precision), no other pixel of the glyph cells has it, and
// neither have the columns a neighbouring glyph would take on either side
// (its gap and its first inked column). So a prefix of a longer text, a
// text inside a longer one and any text over a field of its own colour
// are not taken for it.
bool MaskShownAt(const simscreen::Framebuffer &screen, const InkMask &mask, unsigned int x,
                 unsigned int y, unsigned int colour);

// Every place, row by row, inside [x0, x1] x [y0, y1] where the mask is
// shown in `colour`: a test sees a text shown twice.
std::vector<std::pair<unsigned int, unsigned int>>
FindMask(const simscreen::Framebuffer &screen, const InkMask &mask, unsigned int colour,
         unsigned int x0 = 0, unsigned int y0 = 0, unsigned int x1 = ~0u, unsigned int y1 = ~0u);

// Where a text is shown in one colour, the colour of its first ink
// pixel: scripts name the text, not its colour. MaskShownAt decides; a
// quick look at the ink pixels alone first rules out almost every place of
// the screen. `pixels` is the screen's visible area (simscreen::ScreenImage).
class TextFinder
{
  public:
    explicit TextFinder(const InkMask &mask);

    // Looks at the text's cells only: cheap enough for every screen.
    bool ShownAt(const simscreen::Framebuffer &screen, unsigned x, unsigned y) const;
    bool ShownAnywhere(const simscreen::Framebuffer &screen) const;

  private:
    bool ShownAt(const simscreen::Framebuffer &screen, const simscreen::RgbImage &pixels,
                 unsigned x, unsigned y) const;

    const InkMask &mask_;
    std::vector<std::pair<unsigned, unsigned>> ink_;
    std::vector<std::pair<unsigned, unsigned>> blank_;
};

} // namespace simscreen
