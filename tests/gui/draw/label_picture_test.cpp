/*
 * Checks where labels and pictures put their pixels on a simulated 24-bit panel. The fixture
 * installs the panel, writes a one-glyph font and makes it current; tests then create a component,
 * display it and read the pixels back from the device memory. Screen contents survive from one
 * display to the next, so tests that draw repeatedly clear the memory when they need a fresh
 * count. Components kept in the fixture's members are released by its destructor.
 */
#include "tests/gui/draw/bmp_samples.h"
#include "tests/gui/draw/font_samples.h"
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/picture.h"

#include <cstdlib>

namespace
{

// Glyphs 8 wide ("o", columns 4 to 11) and the default gaps: a text of n
// glyphs measures 10 n.
class ComponentTest : public ScreenTest
{
  protected:
    // The font file has to be written before CreateFont opens it. The font has no background
    // colour, so the touched pixels are the ink alone.
    ComponentTest()
    {
        UseScreen(simscreen::PanelLayout(24));
        FontSample sample;
        sample.columns = {{'o', {4, 11}}};
        WriteFile("/font.fnt", EncodeFont(sample));
        pFont_ = CreateFont("/font.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        SetCurrFont(pFont_);
    }
    // Runs even when an ASSERT ends a test early, so components stored in the members are still
    // released.
    ~ComponentTest() override
    {
        DestroyLabel(&pLabel_);
        DestroyPicture(&pPicture_);
        DestroyFont(&pFont_);
    }

    // A null text creates a label without a string. The converted string is freed before
    // returning, so the label is displayed after its source is gone. The caller owns the label.
    GUILABEL *Label(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                    const char *text)
    {
        GUICHAR *pString = text == nullptr ? nullptr : TransString(text);
        GUILABEL *pLabel = CreateLabel(x, y, w, h, pString);
        free(pString);
        return pLabel;
    }

    // The leftmost and rightmost touched columns.
    std::pair<unsigned int, unsigned int> InkSpan() const
    {
        // With nothing touched the loop does not run and the result is {~0u, 0}, a left edge
        // greater than the right one.
        const PixelSet touched = Touched();
        unsigned int left = ~0u, right = 0;
        for (const auto &p : touched) {
            left = std::min(left, p.first);
            right = std::max(right, p.first);
        }
        return {left, right};
    }

    GUIFONT *pFont_ = nullptr;
    GUILABEL *pLabel_ = nullptr;
    GUIPICTURE *pPicture_ = nullptr;
};

struct AlignCase {
    int align;
    // A screen column, not an offset within the label.
    unsigned int first_column;
};

TEST_F(ComponentTest, LabelsPlaceTheirTextLeftRightOrCentred)
{
    // Four glyphs: 40 pixels in a label 140 wide at x 200.
    const AlignCase cases[] = {{GUILABEL_ALIGN_LEFT, 200},
                               {GUILABEL_ALIGN_RIGHT, 200 + 100},
                               {GUILABEL_ALIGN_CENTER, 200 + 50}};
    for (const AlignCase &c : cases) {
        // Removes the ink of the previous alignment, which would otherwise count in InkSpan and
        // Touched.
        memset(screen_->memory(), 0, screen_->memory_bytes());
        pLabel_ = Label(200, 100, 140, 16, "oooo");
        ASSERT_EQ(SetLabelAlign(c.align, pLabel_), 0);
        ASSERT_EQ(DisplayLabel(pLabel_), 0) << c.align;
        // The 140 wide label leaves 140 - 40 = 100 columns free: right alignment moves the text by
        // all of them, to 300, and centring by half, to 250.
        EXPECT_EQ(pLabel_->pLblText->uiPlaceX, c.first_column) << c.align;
        EXPECT_EQ(InkSpan().first, c.first_column) << c.align;
        EXPECT_EQ(Touched().size(), 4u * 8 * 16) << c.align;
        DestroyLabel(&pLabel_);
    }
}

TEST_F(ComponentTest, RightAlignedTextWiderThanTheLabelStartsLeftAndWraps)
{
    // Glyphs advance by 10, so two start at 100 and 110. The third would cover 120 to 127, past
    // the label's last column 124, and moves down by 16 rows plus a gap of 2, to row 118.
    pLabel_ = Label(100, 100, 25, 40, "ooo");
    SetLabelAlign(GUILABEL_ALIGN_RIGHT, pLabel_);
    ASSERT_EQ(DisplayLabel(pLabel_), 0);
    EXPECT_EQ(InkSpan().first, 100u);
    EXPECT_EQ(Rgb(100, 100), 0xFFFFFFu);
    EXPECT_EQ(Rgb(110, 100), 0xFFFFFFu);
    EXPECT_EQ(Rgb(100, 118), 0xFFFFFFu) << "third glyph on the second line";

    // Three lines do not fit 40 pixels: the fitting lines stay, -5.
    SetLabelArea(100, 100, 109, 139, pLabel_);
    EXPECT_EQ(DisplayLabel(pLabel_), -5);
    EXPECT_EQ(Rgb(100, 118), 0xFFFFFFu);
}

TEST_F(ComponentTest, AlignmentAndTextAreChecked)
{
    pLabel_ = Label(0, 0, 100, 16, nullptr);
    ASSERT_NE(pLabel_, nullptr);
    EXPECT_EQ(DisplayLabel(pLabel_), -2) << "no text yet";
    EXPECT_EQ(SetLabelAlign(3, pLabel_), -1);
    EXPECT_EQ(SetLabelAlign(-1, pLabel_), -1);
    // The refused values leave the earlier alignment in place.
    EXPECT_EQ(pLabel_->iLblAlign, GUILABEL_ALIGN_LEFT);
    GUICHAR *pText = TransString("oo");
    ASSERT_EQ(SetLabelText(pText, pLabel_), 0);
    free(pText);
    // The text's view takes the width of the label, not the 20 pixels the text measures.
    EXPECT_EQ(pLabel_->pLblText->uiViewWidth, 100u);
    EXPECT_EQ(DisplayLabel(pLabel_), 0);
    EXPECT_EQ(Touched().size(), 2u * 8 * 16);

    SetLabelEnable(0, pLabel_);
    EXPECT_EQ(DisplayLabel(pLabel_), -2);
    EXPECT_EQ(CreateLabel(0, 0, 0, 16, nullptr), nullptr);
    // The right edge 9 lies left of the left edge 10.
    EXPECT_EQ(SetLabelArea(10, 10, 9, 20, pLabel_), -1);
    EXPECT_EQ(DisplayLabel(nullptr), -1);
}

// Moving a label to a wider area measures the text again, so a centred
// text stays centred.
TEST_F(ComponentTest, CentredLabelStaysCentredWhenItsAreaChanges)
{
    pLabel_ = Label(0, 0, 40, 16, "oo");
    SetLabelAlign(GUILABEL_ALIGN_CENTER, pLabel_);
    // This first display matters: it lays the text out for the old area, so the later one shows
    // that nothing of that layout is kept.
    ASSERT_EQ(DisplayLabel(pLabel_), 0);
    ASSERT_EQ(SetLabelArea(300, 200, 399, 215, pLabel_), 0);
    memset(screen_->memory(), 0, screen_->memory_bytes());
    ASSERT_EQ(DisplayLabel(pLabel_), 0);
    // The new area is 100 wide and the text 20, which leaves 80 columns, 40 of them on the left.
    EXPECT_EQ(InkSpan().first, 300u + 40);
}

// A label's own font is current while it is displayed, and only then.
TEST_F(ComponentTest, OwnFontIsCurrentOnlyDuringDisplay)
{
    GUIFONT *pOrange = CreateFont("/font.fnt", 16, 16, 0xF8A800, GUI_NO_COLOR);
    pLabel_ = Label(0, 0, 100, 16, "o");
    ASSERT_EQ(SetLabelFont(pOrange, pLabel_), 0);
    EXPECT_EQ(SetLabelFont(nullptr, pLabel_), -1);
    ASSERT_EQ(DisplayLabel(pLabel_), 0);
    // Orange ink also shows that the null font refused above did not replace the label's own.
    EXPECT_EQ(Rgb(0, 0), 0xF8A800u);
    EXPECT_EQ(GetCurrFont(), pFont_);
    DestroyFont(&pOrange);
}

TEST_F(ComponentTest, PictureCoversItsAreaFromAFileOfItsSize)
{
    WriteFile("/button.bmp", EncodeBmp(Pattern24(60, 25)));
    // A grey fill makes pixels the picture leaves alone recognisable as 0x333333, even where the
    // pattern itself might be black.
    memset(screen_->memory(), 0x33, screen_->memory_bytes());
    pPicture_ = CreatePicture(650, 454, 60, 25, "/button.bmp");
    ASSERT_EQ(DisplayPicture(pPicture_), 0);
    for (unsigned int y = 0; y < 25; y++)
        for (unsigned int x = 0; x < 60; x++)
            ASSERT_EQ(Rgb(650 + x, 454 + y), PatternColour(x, y)) << x << "," << y;
    // The picture covers columns 650 to 709 and rows 454 to 478; the grey checks lie one pixel
    // outside on the left, right and bottom.
    EXPECT_EQ(Rgb(649, 454), 0x333333u);
    EXPECT_EQ(Rgb(710, 454), 0x333333u);
    EXPECT_EQ(Rgb(650, 478), PatternColour(0, 24));
    EXPECT_EQ(Rgb(650, 479), 0x333333u);
}

TEST_F(ComponentTest, SmallFileInALargePictureDrawsOnceAtTheTopLeft)
{
    WriteFile("/small.bmp", EncodeBmp(Pattern24(100, 50)));
    memset(screen_->memory(), 0x33, screen_->memory_bytes());
    pPicture_ = CreatePicture(0, 30, 800, 420, "/small.bmp");
    ASSERT_EQ(DisplayPicture(pPicture_), 0);
    // The last pixel of the 100 by 50 file lands at column 99, row 30 + 49 = 79. Column 100 and
    // row 80 are inside the picture's area but stay grey, so the file is neither repeated nor
    // stretched.
    EXPECT_EQ(Rgb(99, 79), PatternColour(99, 49));
    EXPECT_EQ(Rgb(100, 30), 0x333333u);
    EXPECT_EQ(Rgb(0, 80), 0x333333u);
}

TEST_F(ComponentTest, DisabledMissingOrReplacedPictures)
{
    WriteFile("/a.bmp", EncodeBmp(Pattern24(20, 20)));
    WriteFile("/b.bmp", EncodeBmp(Checker1(20, 20, 0x000000, 0xFFFFFF)));
    pPicture_ = CreatePicture(10, 10, 20, 20, "/a.bmp");
    ASSERT_EQ(SetPictureEnable(0, pPicture_), 0);
    EXPECT_EQ(DisplayPicture(pPicture_), -2);
    EXPECT_TRUE(Touched().empty());
    SetPictureEnable(1, pPicture_);

    // Setting the path succeeds although no such file exists; the failure comes at display, as -3.
    ASSERT_EQ(SetPictureBitmap("/missing.bmp", pPicture_), 0);
    EXPECT_EQ(DisplayPicture(pPicture_), -3);
    EXPECT_TRUE(Touched().empty());

    ASSERT_EQ(SetPictureBitmap("/b.bmp", pPicture_), 0);
    ASSERT_EQ(DisplayPicture(pPicture_), 0);
    EXPECT_EQ(Rgb(10, 10), 0xFFFFFFu);

    // An area of 10 by 5 is smaller than the 20 by 20 file, so a part of the file is shown: its
    // left columns and its bottom rows.
    ASSERT_EQ(SetPictureArea(100, 100, 109, 104, pPicture_), 0);
    memset(screen_->memory(), 0, screen_->memory_bytes());
    ASSERT_EQ(DisplayPicture(pPicture_), 0);
    // Rows 15 to 19, columns 0 to 9 of the 3-pixel checkerboard: 4 set
    // pixels in each of rows 15 to 17, 6 in rows 18 and 19.
    EXPECT_EQ(Touched().size(), 3u * 4 + 2 * 6);
    EXPECT_EQ(Rgb(100, 100), 0x000000u) << "bottom rows of the file: row 15 starts clear";

    GUIPICTURE *pEmpty = CreatePicture(0, 0, 5, 5, nullptr);
    EXPECT_EQ(DisplayPicture(pEmpty), -2);
    EXPECT_EQ(SetPictureBitmap(nullptr, pEmpty), -1);
    EXPECT_EQ(DestroyPicture(&pEmpty), 0);
    EXPECT_EQ(CreatePicture(0, 0, 5, 0, "/a.bmp"), nullptr);
}

} // namespace
