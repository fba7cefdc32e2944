/*
 * Checks that the supplied bitmaps and font suit the way the windows use them. The fixture
 * installs the files below the instrument root, and the tests open them there through the ordinary
 * bitmap and font functions. Bitmaps are judged by size, depth and by how far two looks of one
 * control differ; the font is judged by the measured widths of a few chosen characters and by its
 * last cell.
 */
#include "tests/gui/draw/screen_fixture.h"

#include "gui/bitmap.h"
#include "gui/colour.h"
#include "gui/font.h"
#include "sim/instrument/supplied_files.h"

#include <cmath>
#include <set>

namespace
{

class SuppliedFilesTest : public ScreenTest
{
  protected:
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow. A failed installation is reported here and the test body still
    // runs.
    SuppliedFilesTest()
    {
        std::string error;
        EXPECT_TRUE(siminstrument::InstallSuppliedFiles(error)) << error;
    }
};

struct BitmapUse {
    const char *name;
    unsigned int width, height; // the largest area the windows show it in
};

// The sizes are lower limits: a file may be larger than its area but not smaller, since a smaller
// one would leave part of the area uncovered.
const BitmapUse kBitmaps[] = {
    {"bar_status", 800, 30},   {"bar_info", 800, 30},       {"bg_main", 800, 420},
    {"bg_desk", 800, 420},     {"bg_main_trace", 635, 230}, {"frm_dataInfo", 400, 400},
    {"frm_data", 340, 120},    {"frm_cond", 295, 120},      {"btn_enable", 105, 53},
    {"btn_disable", 105, 53},  {"btn_active", 105, 53},     {"btn_back", 60, 25},
    {"ico_1", 80, 80},         {"ico_1_press", 80, 80},     {"ico_2", 80, 80},
    {"ico_2_press", 80, 80},   {"ico_3", 80, 80},           {"ico_3_press", 80, 80},
    {"ico_4", 80, 80},         {"ico_4_press", 80, 80},     {"ico_7", 80, 80},
    {"ico_7_press", 80, 80},   {"enter_press", 120, 60},    {"enter_unpress", 120, 60},
    {"key_press", 70, 70},     {"key_unpress", 70, 70},     {"up_press", 70, 70},
    {"up_unpress", 70, 70},    {"down_press", 70, 70},      {"down_unpress", 70, 70},
    {"left_press", 70, 70},    {"left_unpress", 70, 70},    {"right_press", 70, 70},
    {"right_unpress", 70, 70},
};

std::string BitmapPath(const std::string &name)
{
    return "/app/fct/bitmap/" + name + ".bmp";
}

TEST_F(SuppliedFilesTest, EveryNamedBitmapDecodesAndCoversItsLargestArea)
{
    // Gathers the depths over the whole table. The final comparison is exact, so it fails on an
    // unexpected depth and also when one of the three no longer occurs.
    std::set<unsigned int> depths;
    for (const BitmapUse &use : kBitmaps) {
        GUIBITMAP *pBitmap = CreateBitmap(BitmapPath(use.name).c_str(), 0, 0);
        ASSERT_EQ(LoadBitmapImage(pBitmap), 0) << use.name;
        const GUIIMAGE *pImg = pBitmap->pBitmapImg;
        EXPECT_GE(pImg->uiImgWidth, use.width) << use.name;
        EXPECT_GE(pImg->uiImgHeight, use.height) << use.name;
        depths.insert(pImg->uiImgDepth);
        EXPECT_EQ(DisplayBitmap(pBitmap), 0) << use.name;
        DestroyBitmap(&pBitmap);
    }
    EXPECT_EQ(depths, (std::set<unsigned int>{1, 8, 24}));
}

// The mean distance between two looks of the same control, shown at the
// same place: pressed, released and disabled must differ at a glance.
double LookDistance(const std::string &a, const std::string &b)
{
    GUIBITMAP *pA = CreateBitmap(BitmapPath(a).c_str(), 0, 0);
    GUIBITMAP *pB = CreateBitmap(BitmapPath(b).c_str(), 0, 0);
    // Stays 0 when a file does not load or is not 24 bits deep, so the caller's lower limit fails
    // instead of passing on a comparison that did not take place.
    double total = 0;
    // The order matters: the depths are read after both loads have succeeded. Only 24-bit data is
    // compared, as its bytes are colour values whose difference has a meaning.
    if (LoadBitmapImage(pA) == 0 && LoadBitmapImage(pB) == 0 && pA->pBitmapImg->uiImgDepth == 24 &&
        pB->pBitmapImg->uiImgDepth == 24) {
        const GUIIMAGE *pImgA = pA->pBitmapImg;
        const size_t bytes = static_cast<size_t>(ImageRowBytes(pImgA)) * pImgA->uiImgHeight;
        for (size_t i = 0; i < bytes; i++)
            total += std::abs(pImgA->pImgData[i] - pB->pBitmapImg->pImgData[i]);
        // The mean is taken per byte, not per pixel: if half of the bytes differ by 60 and the
        // rest are equal, the distance is 30.
        total /= static_cast<double>(bytes);
    }
    DestroyBitmap(&pA);
    DestroyBitmap(&pB);
    return total;
}

TEST_F(SuppliedFilesTest, PressedReleasedAndDisabledLooksDiffer)
{
    // The three button looks are compared in every combination, because any two of them may have
    // to be told apart; the other controls have a released and a pressed look.
    const std::pair<const char *, const char *> pairs[] = {
        {"btn_enable", "btn_disable"}, {"btn_enable", "btn_active"},
        {"btn_disable", "btn_active"}, {"ico_1", "ico_1_press"},
        {"ico_7", "ico_7_press"},      {"enter_unpress", "enter_press"},
        {"key_unpress", "key_press"},
    };
    for (const auto &pair : pairs)
        EXPECT_GT(LookDistance(pair.first, pair.second), 20.0)
            << pair.first << " / " << pair.second;
}

TEST_F(SuppliedFilesTest, FontCoversEveryCodeUnitInSixteenPixelCells)
{
    GUIFONT *pFont = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
    ASSERT_NE(pFont, nullptr);
    // Both limits are inclusive, so equal values demand an exact width.
    struct Expected {
        unsigned short code;
        unsigned int min_width, max_width;
    };
    // The widths are those left after trimming a 16 pixel cell to its ink. A blank cell has no ink
    // to measure and gets a fixed 6.
    const Expected cases[] = {
        {'A', 5, 8},     // half width, from the left half of its cell
        {' ', 6, 6},     // blank
        {0x00E9, 4, 8},  // e acute, from the Latin-1 range TransString makes
        {0x4E2D, 9, 16}, // a full-width ideograph
        {0xD800, 6, 6},  // a surrogate, which has no glyph: a blank cell
    };
    for (const Expected &c : cases) {
        // The glyph belongs to the caller, who releases it before the next one is extracted.
        GUIFONT_MATRIX *pGlyph = ExtractFontMatrix(c.code, pFont);
        ASSERT_NE(pGlyph, nullptr) << std::hex << c.code;
        EXPECT_GE(pGlyph->uiRealWidth, c.min_width) << std::hex << c.code;
        EXPECT_LE(pGlyph->uiRealWidth, c.max_width) << std::hex << c.code;
        DestroyFontMatrix(pGlyph);
    }
    // 0xFFFF is the highest 16-bit code, so a glyph here means that the file's cells reach to the
    // end of the range.
    GUIFONT_MATRIX *pLast = ExtractFontMatrix(0xFFFF, pFont);
    EXPECT_NE(pLast, nullptr) << "all 65536 code units have a cell";
    DestroyFontMatrix(pLast);
    DestroyFont(&pFont);
}

} // namespace
