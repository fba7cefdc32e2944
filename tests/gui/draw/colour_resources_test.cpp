/*
 * Tests the palette, pen and brush objects through their whole life: creation, use, replacement as
 * the current object, and destruction. Failures are told apart by return code, -1 for a null
 * argument and -2 for a pointer already cleared by an earlier destroy.
 */
#include "gui/brush.h"
#include "gui/palette.h"
#include "gui/pen.h"

#include <gtest/gtest.h>

namespace
{

// The caller destroys the result. The list must hold 1 to 256 colours, since CreatePalette returns
// null for other lengths and the loop writes through its result.
GUIPALETTE *Palette(std::initializer_list<unsigned int> colours)
{
    GUIPALETTE *pPal = CreatePalette(static_cast<int>(colours.size()));
    int i = 0;
    for (unsigned int rgb : colours) {
        pPal->pRedValue[i] = static_cast<unsigned char>(rgb >> 16);
        pPal->pGreenValue[i] = static_cast<unsigned char>(rgb >> 8);
        pPal->pBlueValue[i] = static_cast<unsigned char>(rgb);
        i++;
    }
    return pPal;
}

TEST(PaletteTest, LengthMustBeOneTo256)
{
    EXPECT_EQ(CreatePalette(0), nullptr);
    EXPECT_EQ(CreatePalette(257), nullptr);
    GUIPALETTE *pPal = CreatePalette(256);
    ASSERT_NE(pPal, nullptr);
    EXPECT_EQ(pPal->pGreenValue, pPal->pTabEntry + 256);
    EXPECT_EQ(pPal->pBlueValue, pPal->pTabEntry + 512);
    EXPECT_EQ(pPal->pRedValue[255], 0) << "entries start black";
    EXPECT_EQ(DestroyPalette(&pPal), 0);
    EXPECT_EQ(pPal, nullptr);
    EXPECT_EQ(DestroyPalette(&pPal), -2);
    EXPECT_EQ(DestroyPalette(nullptr), -1);
}

struct MatchCase {
    // Refers to a backing array that lives as long as the table in the test; copying a MatchCase
    // does not extend it.
    std::initializer_list<unsigned int> palette;
    unsigned int colour;
    int index;
};

TEST(PaletteTest, MatchesTheNearestEntryPreferringTheHighestIndex)
{
    // Grey 0x80 is 127 from white and 128 from black in each channel, so white wins; 0x7F is the
    // reverse. Equal entries give the later index, and black against a lone white, the greatest
    // possible distance, matches nothing.
    const MatchCase cases[] = {
        {{0x000000, 0xFFFFFF}, 0x808080, 1},           {{0x000000, 0xFFFFFF}, 0x7F7F7F, 0},
        {{0x123456, 0x123456}, 0x123456, 1},           {{0xFFFFFF}, 0x000000, -1},
        {{0xFF0000, 0x00FF00, 0x0000FF}, 0x10E010, 1},
    };
    for (const MatchCase &c : cases) {
        GUIPALETTE *pPal = Palette(c.palette);
        EXPECT_EQ(MatchPaletteColor(c.colour, pPal), c.index) << std::hex << c.colour;
        DestroyPalette(&pPal);
    }
    EXPECT_EQ(MatchPaletteColor(0, nullptr), -1);
}

TEST(PenBrushTest, CreatedWithTheirColoursAndReplacedOnlyByRealObjects)
{
    GUIPEN *pPen = CreatePen(1, 1, 0x123456);
    GUIBRUSH *pBrush = CreateBrush(1);
    ASSERT_NE(pPen, nullptr);
    ASSERT_NE(pBrush, nullptr);
    EXPECT_EQ(pPen->uiPenColor, 0x123456u);
    EXPECT_EQ(pBrush->uiFgColor, 0xFFFFFFFFu);
    EXPECT_EQ(pBrush->uiBgColor, 0xFFFFFFFFu);
    EXPECT_EQ(SetBrushColor(1, 2, pBrush), 0);
    EXPECT_EQ(pBrush->uiBgColor, 2u);
    EXPECT_EQ(SetBrushColor(1, 2, nullptr), -1);

    EXPECT_EQ(SetCurrPen(pPen), 0);
    // A refused null must leave the earlier pen current, which the next line checks.
    EXPECT_EQ(SetCurrPen(nullptr), -1);
    EXPECT_EQ(GetCurrPen(), pPen);
    EXPECT_EQ(SetCurrBrush(pBrush), 0);
    EXPECT_EQ(SetCurrBrush(nullptr), -1);
    EXPECT_EQ(GetCurrBrush(), pBrush);

    EXPECT_EQ(DestroyPen(&pPen), 0);
    EXPECT_EQ(pPen, nullptr);
    EXPECT_EQ(DestroyPen(&pPen), -2);
    EXPECT_EQ(DestroyBrush(&pBrush), 0);
    EXPECT_EQ(DestroyBrush(nullptr), -1);
}

} // namespace
