/*
 * Checks the path from a font file to glyphs on the screen: opening the file, extracting trimmed
 * glyphs, laying them out in a view and drawing them in the font's colours. The fixture writes a
 * small generated font and makes it current, because texts take their glyphs and colours from the
 * current font. Layout tests compare the complete set of touched pixels with expected blocks, so
 * stray pixels fail as well as lacking ones. Further tests damage or shorten the font file to see
 * at which stage it is refused.
 */
#include "tests/gui/draw/font_samples.h"
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "gui/guichar.h"
#include "gui/text.h"

#include <cstdlib>
#include <cstring>

namespace
{

// A font whose "a" is inked in columns 3 to 12 (10 wide once trimmed), "b"
// in 0 to 9, "i" in 7 and 8; everything else up to code 127 is blank.
FontSample Sample()
{
    FontSample sample;
    sample.columns = {{'a', {3, 12}}, {'b', {0, 9}}, {'i', {7, 8}}};
    return sample;
}

class TextTest : public ScreenTest
{
  protected:
    TextTest()
    {
        UseScreen(simscreen::PanelLayout(24));
        WriteFile("/font.fnt", EncodeFont(Sample()));
        pFont_ = CreateFont("/font.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        SetCurrFont(pFont_);
    }
    ~TextTest() override
    {
        DestroyText(&pText_);
        DestroyFont(&pFont_);
    }

    // The converted string is freed before returning, so the text is loaded and displayed after
    // its source is gone.
    GUITEXT *Text(const char *text, unsigned int x, unsigned int y)
    {
        GUICHAR *pString = TransString(text);
        GUITEXT *pText = CreateText(pString, x, y);
        free(pString);
        return pText;
    }

    // The pixels of a solid rectangle, in the form Touched returns. It matches a glyph exactly
    // because the sample glyphs are inked over their full height.
    static PixelSet Block(unsigned int x0, unsigned int y0, unsigned int width, unsigned int height)
    {
        PixelSet block;
        for (unsigned int y = y0; y < y0 + height; y++)
            for (unsigned int x = x0; x < x0 + width; x++)
                block.insert({x, y});
        return block;
    }

    GUIFONT *pFont_ = nullptr;
    GUITEXT *pText_ = nullptr;
};

TEST_F(TextTest, GlyphsAreTrimmedToTheirInkAndBlanksAreNarrow)
{
    GUIFONT_MATRIX *pA = ExtractFontMatrix('a', pFont_);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->uiRealWidth, 10u);
    EXPECT_EQ(pA->uiRealHeight, 16u);
    for (unsigned int row = 0; row < 16; row++) {
        // A row of 16 columns takes two bytes, with the leftmost column in the top bit. The ink of
        // columns 3 to 12 is moved to columns 0 to 9, which gives 0xFF and then two set bits.
        EXPECT_EQ(pA->pMatrixData[2 * row], 0xFF) << row;
        EXPECT_EQ(pA->pMatrixData[2 * row + 1] & 0xC0, 0xC0) << "columns 8 and 9 of row " << row;
        EXPECT_EQ(pA->pMatrixData[2 * row + 1] & 0x20, 0) << "column 10 of row " << row;
    }
    DestroyFontMatrix(pA);

    GUIFONT_MATRIX *pSpace = ExtractFontMatrix(' ', pFont_);
    ASSERT_NE(pSpace, nullptr);
    EXPECT_EQ(pSpace->uiRealWidth, 6u);
    DestroyFontMatrix(pSpace);
    EXPECT_EQ(ExtractFontMatrix(128, pFont_), nullptr) << "beyond the file's glyphs";
}

// Widths 6, 10 and 10 with the default gaps: 32 in all. In a view 20
// wide the first two share a line and the third wraps 18 pixels lower.
TEST_F(TextTest, TextWrapsWhenTheNextGlyphWouldCrossTheView)
{
    pText_ = Text(" ab", 100, 50);
    ASSERT_EQ(LoadTextMatrix(pText_), 0);
    // Each glyph counts with a gap of 2: 6 + 2, 10 + 2 and 10 + 2 make 32.
    EXPECT_EQ(pText_->uiViewWidth, 32u) << "an unset view takes the text's width";
    EXPECT_EQ(pText_->uiViewHeight, 16u);
    // Loading a loaded text and unloading an unloaded one are both refused with -2.
    EXPECT_EQ(LoadTextMatrix(pText_), -2);
    ASSERT_EQ(UnloadTextMatrix(pText_), 0);
    EXPECT_EQ(UnloadTextMatrix(pText_), -2);

    ASSERT_EQ(SetTextView(20, 40, pText_), 0);
    // The text was unloaded above, so DisplayText has to load it itself.
    ASSERT_EQ(DisplayText(pText_), 0);
    EXPECT_EQ(pText_->uiViewWidth, 20u) << "a narrower view keeps its width";
    // The blank takes 6 + 2 columns and leaves no pixels, so "a" starts at 108. Then "b" would
    // start at 100 + 20, outside the view, and begins the next line at 50 + 16 + 2 = 68.
    PixelSet expected = Block(108, 50, 10, 16);
    const PixelSet second_line = Block(100, 68, 10, 16);
    expected.insert(second_line.begin(), second_line.end());
    EXPECT_EQ(Touched(), expected);
}

TEST_F(TextTest, TextTallerThanItsViewStopsAtTheLastLineThatFits)
{
    pText_ = Text("ab", 10, 10);
    // The view is lower than the 16 rows of a glyph, so not even the first line fits.
    SetTextView(100, 10, pText_);
    EXPECT_EQ(DisplayText(pText_), -4);
    EXPECT_TRUE(Touched().empty());

    // Two lines of one glyph each, with room for one: the first stays.
    SetTextView(12, 16, pText_);
    // In 12 columns "b" no longer fits beside "a". Its line would start at row 28, while the view
    // ends at row 25.
    EXPECT_EQ(DisplayText(pText_), -4);
    EXPECT_EQ(Touched(), Block(10, 10, 10, 16));
}

TEST_F(TextTest, EmptyTextDisplaysAsNothing)
{
    pText_ = Text("", 10, 10);
    // A text without glyphs is a success, not an error.
    EXPECT_EQ(DisplayText(pText_), 0);
    EXPECT_TRUE(Touched().empty());
}

TEST_F(TextTest, UnknownCodeLeavesTheTextUnloadedButUsable)
{
    // The font has a glyph for "a" but none for 300, so loading fails partway. The null matrix
    // pointer checked below shows that the glyph already found is not kept.
    GUICHAR outside[] = {'a', 300, 0};
    pText_ = CreateText(outside, 0, 0);
    EXPECT_EQ(LoadTextMatrix(pText_), -5);
    EXPECT_EQ(pText_->ppTextMatrix, nullptr);
    EXPECT_EQ(DisplayText(pText_), -2);
    EXPECT_TRUE(Touched().empty());

    GUICHAR *pGood = TransString("b");
    // New data is enough to recover: the same text object then loads and displays.
    ASSERT_EQ(SetTextData(pGood, pText_), 0);
    free(pGood);
    EXPECT_EQ(DisplayText(pText_), 0);
    EXPECT_EQ(Touched(), Block(0, 0, 10, 16));
}

// Colours come from the current font at each display; shapes were fixed
// at loading.
TEST_F(TextTest, ColoursAreTakenFromTheFontAtEveryDisplay)
{
    pText_ = Text("i", 0, 0);
    SetFontColor(0xFF0000, 0x0000FF, pFont_);
    ASSERT_EQ(DisplayText(pText_), 0);
    EXPECT_EQ(Rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(1, 15), 0xFF0000u);
    // Two columns of 16 rows. The background colour would show if the 16 pixel cell or the gaps
    // were painted too.
    EXPECT_EQ(Touched().size(), 2u * 16) << "the glyph cell is its inked width";

    SetFontColor(0x00FF00, GUI_NO_COLOR, pFont_);
    // No reload is needed between the two displays: the new colour alone changes the pixels.
    ASSERT_EQ(DisplayText(pText_), 0);
    EXPECT_EQ(Rgb(0, 0), 0x00FF00u);
}

TEST_F(TextTest, GapsMayNotExceedHalfTheCell)
{
    // Half of the 16 pixel cell is 8, so 9 is refused and 8 accepted further down. A refused call
    // leaves the gaps as they were, here the default of 1.
    EXPECT_EQ(SetFontGap(9, 0, 0, 0, pFont_), -2);
    EXPECT_EQ(pFont_->uiLeftGap, 1u);
    EXPECT_EQ(SetFontGap(0, 0, 0, 9, pFont_), -2);
    EXPECT_EQ(SetFontGap(8, 0, 2, 8, pFont_), 0);
    EXPECT_EQ(pFont_->uiBottomGap, 8u);
    EXPECT_EQ(SetFontGap(1, 1, 1, 1, nullptr), -1);
    EXPECT_EQ(SetFontColor(1, 1, nullptr), -1);
    EXPECT_EQ(SetCurrFont(nullptr), -1);
    // The refused null did not displace the current font.
    EXPECT_EQ(GetCurrFont(), pFont_);
}

struct FontDamage {
    const char *name;
    std::vector<uint8_t> bytes;
};

// Overwrites a 16-bit header field in an otherwise valid font, low byte first: 0x4E46 is stored as
// 0x46, 0x4E. The field's value serves as its byte offset, and bits above the lowest 16 are
// dropped.
std::vector<uint8_t> Patched(FontField field, uint32_t value)
{
    std::vector<uint8_t> bytes = EncodeFont(Sample());
    bytes[field] = static_cast<uint8_t>(value);
    bytes[field + 1] = static_cast<uint8_t>(value >> 8);
    return bytes;
}

TEST_F(TextTest, DamagedFontFilesAreRefused)
{
    std::vector<uint8_t> header_only = EncodeFont(Sample());
    // Glyph data starts at byte 32, so 20 bytes end inside the header.
    header_only.resize(20);
    const FontDamage cases[] = {
        {"magic", Patched(FONT_TYPE, 0x4E46)},
        {"format", Patched(FONT_FORMAT, 2)},
        {"segment flag", Patched(FONT_SEGMENT_FLAG, 1)},
        {"truncated header", header_only},
        {"empty", {}},
    };
    for (const FontDamage &c : cases) {
        WriteFile("/bad.fnt", c.bytes);
        EXPECT_EQ(CreateFont("/bad.fnt", 16, 16, 0, 0), nullptr) << c.name;
    }
    EXPECT_EQ(CreateFont("/missing.fnt", 16, 16, 0, 0), nullptr);
    EXPECT_EQ(CreateFont(nullptr, 16, 16, 0, 0), nullptr);
    EXPECT_EQ(CreateFont("/font.fnt", 0, 16, 0, 0), nullptr);
}

// Glyph data past the end, a count larger than the file holds, or a data
// offset pointing beyond it: the header opens, the glyphs do not.
TEST_F(TextTest, GlyphsTheFileDoesNotHoldAreNotRendered)
{
    std::vector<uint8_t> cut = EncodeFont(Sample());
    // A glyph takes 16 rows of 2 bytes. Keeping up to "b", code 98, leaves 32 + 32 * 99 = 3200
    // bytes; "b" fills the last 32 of them, while "i", code 105, would start at 3392.
    cut.resize(32 + 32 * ('b' + 1));
    WriteFile("/cut.fnt", cut);
    GUIFONT *pCut = CreateFont("/cut.fnt", 16, 16, 0, 0);
    ASSERT_NE(pCut, nullptr);
    GUIFONT_MATRIX *pB = ExtractFontMatrix('b', pCut);
    EXPECT_NE(pB, nullptr) << "the last whole glyph";
    DestroyFontMatrix(pB);
    EXPECT_EQ(ExtractFontMatrix('i', pCut), nullptr);
    DestroyFont(&pCut);

    // The sample file is far shorter than 65535 bytes, so with this offset even the first glyph
    // lies beyond its end.
    WriteFile("/far.fnt", Patched(FONT_DATA_OFFSET, 0xFFFF));
    GUIFONT *pFar = CreateFont("/far.fnt", 16, 16, 0, 0);
    ASSERT_NE(pFar, nullptr);
    EXPECT_EQ(ExtractFontMatrix('a', pFar), nullptr);
    DestroyFont(&pFar);

    GUIFONT *pSmall = CreateFont("/font.fnt", 12, 12, 0, 0);
    ASSERT_NE(pSmall, nullptr) << "the cell size is not compared when opening";
    // The mismatch between the 12 pixel cell asked for and the file's 16 comes to light when a
    // glyph is extracted.
    EXPECT_EQ(ExtractFontMatrix('a', pSmall), nullptr);
    EXPECT_EQ(DestroyFont(&pSmall), 0);
    // A second call on the same pointer is reported with -2 instead of releasing the font again.
    EXPECT_EQ(DestroyFont(&pSmall), -2);
}

// Bits past a 12-pixel cell's width are padding: a glyph inked across
// the whole cell is 12 wide, one inked in its last column 1 wide.
TEST_F(TextTest, CellsNarrowerThanWholeBytesMeasureTheirInk)
{
    FontSample narrow;
    narrow.width = 12;
    narrow.height = 12;
    narrow.columns = {{'w', {0, 11}}, {'r', {11, 11}}};
    WriteFile("/narrow.fnt", EncodeFont(narrow));
    GUIFONT *pNarrow = CreateFont("/narrow.fnt", 12, 12, 0, 0);
    ASSERT_NE(pNarrow, nullptr);
    for (const auto &c :
         {std::make_pair('w', 12u), std::make_pair('r', 1u), std::make_pair(' ', 4u)}) {
        GUIFONT_MATRIX *pGlyph = ExtractFontMatrix(static_cast<unsigned short>(c.first), pNarrow);
        ASSERT_NE(pGlyph, nullptr);
        EXPECT_EQ(pGlyph->uiRealWidth, c.second) << c.first;
        // Trimming moves the first inked column to column 0, so the top bit is set even for "r".
        EXPECT_EQ(pGlyph->pMatrixData[0] & 0x80, c.first == ' ' ? 0 : 0x80) << c.first;
        DestroyFontMatrix(pGlyph);
    }
    DestroyFont(&pNarrow);
}

} // namespace
