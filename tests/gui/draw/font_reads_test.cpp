// What reading glyphs asks of the font file: a header read, a seek and a
// read the first time a font renders a glyph, nothing the next times; codes
// that share a slot of the font's kept glyphs each get their own; and each
// glyph's seek and read kept together when two threads load text from one
// font.
#include "tests/gui/draw/font_samples.h"
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "gui/font.h"
#include "gui/guichar.h"
#include "gui/text.h"
#include "platform/sim/memory_file.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace
{

// Code c (from '!' on) is inked from column c % 5 over 1 + c % 11
// columns, so that neighbouring codes have different widths.
FontSample VariedWidths()
{
    FontSample sample;
    for (uint16_t c = '!'; c < 128; c++)
        sample.columns[c] = {c % 5u, c % 5u + c % 11u};
    return sample;
}

// Blanks (the space) are 3/8 of the cell wide.
unsigned int InkedWidth(uint16_t c)
{
    return c < '!' ? 6 : 1 + c % 11u;
}

class FontReadsTest : public ScreenTest
{
  protected:
    // The width of every glyph of the loaded text, as the font defines it.
    static bool WidthsMatch(GUITEXT *pText, const std::string &text)
    {
        for (size_t i = 0; i < text.size(); i++) {
            if (pText->ppTextMatrix[i]->uiRealWidth != InkedWidth(text[i]))
                return false;
        }
        return true;
    }

    static GUITEXT *LoadedText(const std::string &text)
    {
        GUICHAR *pString = TransString(text.c_str());
        GUITEXT *pText = CreateText(pString, 0, 0);
        free(pString);
        return LoadTextMatrix(pText) == 0 ? pText : nullptr;
    }
};

TEST_F(FontReadsTest, EachGlyphIsReadFromTheFileOnceAFont)
{
    auto file = std::make_shared<simplat::MemoryFile>();
    const std::vector<uint8_t> bytes = EncodeFont(VariedWidths());
    file->set_contents(bytes.data(), bytes.size());
    simplat::add_device("/app/fct/font/counted.fnt", file);
    GUIFONT *pFont = CreateFont("/app/fct/font/counted.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
    ASSERT_NE(pFont, nullptr);
    SetCurrFont(pFont);

    file->reset_calls();
    const std::string text = "Voltage Check 3.30V OK; APD 41.5V T25.0C";
    const size_t distinct = std::set<char>(text.begin(), text.end()).size();
    GUITEXT *pText = LoadedText(text);
    ASSERT_NE(pText, nullptr);
    EXPECT_TRUE(WidthsMatch(pText, text));
    simplat::MemoryFile::Calls calls = file->calls();
    EXPECT_EQ(calls.preads, distinct) << "the header, read in place";
    EXPECT_EQ(calls.seeks, distinct);
    EXPECT_EQ(calls.reads, distinct);
    EXPECT_EQ(calls.seeks_to_end, 0u) << "the file's size is known from the font's creation";

    // Another text of the same glyphs, from the glyphs kept.
    GUITEXT *pAgain = LoadedText("OK 3.30V");
    ASSERT_NE(pAgain, nullptr);
    EXPECT_TRUE(WidthsMatch(pAgain, "OK 3.30V"));
    calls = file->calls();
    EXPECT_EQ(calls.reads, distinct) << "nothing read again";
    DestroyText(&pAgain);
    DestroyText(&pText);
    DestroyFont(&pFont);
}

TEST_F(FontReadsTest, CodesSharingASlotOfTheKeptGlyphsEachKeepTheirOwn)
{
    // A font past 512 codes: 'a' and 'a' + 512 fall in one slot.
    FontSample sample;
    sample.count = 1024;
    const uint16_t high = 'a' + 512;
    sample.columns['a'] = {0, 9};
    sample.columns[high] = {2, 4};
    WriteFile("/wide.fnt", EncodeFont(sample));
    GUIFONT *pFont = CreateFont("/wide.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
    ASSERT_NE(pFont, nullptr);
    for (int round = 0; round < 2; round++) {
        for (uint16_t code : {uint16_t{'a'}, high, uint16_t{'a'}}) {
            GUIFONT_MATRIX *pGlyph = ExtractFontMatrix(code, pFont);
            ASSERT_NE(pGlyph, nullptr);
            EXPECT_EQ(pGlyph->uiRealWidth, code == high ? 3u : 10u) << code;
            DestroyFontMatrix(pGlyph);
        }
    }
    DestroyFont(&pFont);
}

TEST_F(FontReadsTest, TwoThreadsLoadingFromOneFontEachGetTheirOwnGlyphs)
{
    WriteFile("/varied.fnt", EncodeFont(VariedWidths()));
    GUIFONT *pFont = CreateFont("/varied.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
    ASSERT_NE(pFont, nullptr);
    SetCurrFont(pFont);
    std::atomic<int> wrong{0};
    auto load = [&wrong](const std::string &text) {
        for (int i = 0; i < 300; i++) {
            GUITEXT *pText = LoadedText(text);
            if (pText == nullptr || !WidthsMatch(pText, text))
                wrong++;
            DestroyText(&pText);
        }
    };
    std::thread first(load, "abcdefghijklmnopqrstuvwxyz");
    std::thread second(load, "ZYXWVUTSRQPONMLKJIHGFEDCBA0123456789");
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0) << "texts loaded with another thread's glyphs";
    DestroyFont(&pFont);
}

} // namespace
