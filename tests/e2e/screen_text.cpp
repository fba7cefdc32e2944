/*
 * Loads a screenshot once into a 16-bit panel memory, against which texts can then be checked one
 * by one. A constructor returns nothing, so it leaves its failure in error_, and Check gives that
 * back before it looks at the panel.
 */
#include "tests/e2e/screen_text.h"

#include "sim/screen/png_image.h"
#include "sim/screen/text_oracle.h"

#include <cstring>

namespace e2etest
{
namespace
{

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 0xF800 | 0x0400 | 0x0008 =
// 0xFC08.
uint16_t Rgb565(uint32_t rgb)
{
    return static_cast<uint16_t>((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x07E0) | (rgb >> 3 & 0x001F));
}

} // namespace

ScreenText::ScreenText(const std::string &png, const std::string &root)
    : font_(root + "/app/fct/font/unicode.fnt")
{
    const auto image = simscreen::ReadPng(png, error_);
    if (!image)
        return;
    // The copy below is bounded by the picture's size, not the panel's, so a larger picture must
    // not get past here.
    if (image->width != panel_.layout().width || image->height != panel_.layout().height) {
        error_ = png + " is not a picture of the whole screen";
        return;
    }
    // The picture back in the panel's memory, as the instrument showed it.
    for (unsigned y = 0; y < image->height; y++)
        for (unsigned x = 0; x < image->width; x++) {
            const uint16_t pixel = Rgb565(image->at(x, y));
            memcpy(panel_.memory() + y * panel_.line_bytes() + x * 2, &pixel, 2);
        }
}

std::string ScreenText::Check(const std::string &text, unsigned x, unsigned y,
                              unsigned colour) const
{
    if (!error_.empty())
        return error_;
    std::string error;
    const auto mask = simscreen::RenderText(font_, text, error);
    if (!mask)
        return error;
    if (simscreen::MaskShownAt(panel_, *mask, x, y, colour))
        return std::string();
    return "\"" + text + "\" is not shown at " + std::to_string(x) + " " + std::to_string(y);
}

} // namespace e2etest
