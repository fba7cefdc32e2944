// Texts read off a screenshot with the scenario harness's strict ink
// oracle: the glyphs rendered from the instrument's own font file, shown
// exactly and in one colour.
#pragma once

#include "sim/screen/framebuffer.h"

#include <string>

namespace e2etest
{

class ScreenText
{
  public:
    // The screenshot `png` of an instrument whose root is `root`.
    ScreenText(const std::string &png, const std::string &root);

    // Empty when `text` is shown in `colour` with its first glyph at
    // (x, y); otherwise why not.
    std::string Check(const std::string &text, unsigned x, unsigned y, unsigned colour) const;

  private:
    simscreen::Framebuffer panel_{simscreen::FramebufferLayout{}}; // where the oracle reads
    std::string font_;
    std::string error_;
};

} // namespace e2etest
