// The harness's "is this text shown here" against texts drawn by the
// application's own label code: what an operator would call the text, and
// the look-alikes an operator would call wrong.
#include "gui/draw.h"
#include "gui/font.h"
#include "gui/guichar.h"
#include "gui/label.h"
#include "sim/screen/text_oracle.h"
#include "sim/instrument/supplied_files.h"
#include "tests/gui/draw/screen_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kOrange = 0xF8A800;
constexpr unsigned kLabelX = 100;
constexpr unsigned kLabelY = 200;

class TextOracle : public ScreenTest
{
  protected:
    TextOracle()
    {
        std::string error;
        EXPECT_TRUE(siminstrument::InstallSuppliedFiles(error)) << error;
        font_ = CreateFont("/app/fct/font/unicode.fnt", 16, 16, kWhite, 0xFFFFFFFF);
        EXPECT_NE(font_, nullptr);
        SetCurrFont(font_);
    }
    ~TextOracle() override { DestroyFont(&font_); }

    // Draws `text` as a left-aligned label at (x, y) in the given colour.
    void Show(const std::string &text, unsigned x, unsigned y, unsigned colour = kWhite)
    {
        SetFontColor(colour, 0xFFFFFFFF, font_);
        GUICHAR *pText = TransString(text.c_str());
        GUILABEL *pLabel = CreateLabel(x, y, 400, 16, pText);
        EXPECT_EQ(DisplayLabel(pLabel), 0);
        DestroyLabel(&pLabel);
        free(pText);
    }
    void Fill(unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned colour)
    {
        pen_->uiPenColor = colour;
        DrawBlock(x0, y0, x1, y1);
    }
    simscreen::InkMask Mask(const std::string &text)
    {
        std::string error;
        auto mask =
            simscreen::RenderText(simplat::host_path("/app/fct/font/unicode.fnt"), text, error);
        EXPECT_TRUE(mask.has_value()) << error;
        return mask.value_or(simscreen::InkMask{});
    }
    bool ShownAt(const std::string &text, unsigned x, unsigned y, unsigned colour = kWhite)
    {
        return simscreen::MaskShownAt(*screen_, Mask(text), x, y, colour);
    }

    GUIFONT *font_ = nullptr;
};

TEST_F(TextOracle, TheTextDrawnIsFoundWhereItWasDrawn)
{
    Show("Ready", kLabelX, kLabelY);
    EXPECT_TRUE(ShownAt("Ready", kLabelX, kLabelY));
    const auto places = simscreen::FindMask(*screen_, Mask("Ready"), kWhite);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0], std::make_pair(kLabelX, kLabelY));
}

// What is on screen, what the test asks for, and why that must not pass.
struct WrongCase {
    const char *name;
    const char *shown;
    unsigned shown_colour;
    bool solid_field; // the text is drawn over a field of its own colour
    const char *asked;
    int dx; // where the test looks, relative to where the text was drawn;
    int dy; // at 0, 0 a search of the whole screen must not find it either
};

void PrintTo(const WrongCase &c, std::ostream *out)
{
    *out << c.name;
}

class WrongTexts : public TextOracle, public ::testing::WithParamInterface<WrongCase>
{
};

TEST_P(WrongTexts, AreNotTakenForTheText)
{
    const WrongCase &c = GetParam();
    if (c.solid_field)
        Fill(kLabelX - 10, kLabelY - 4, kLabelX + 200, kLabelY + 20, c.shown_colour);
    Show(c.shown, kLabelX, kLabelY, c.shown_colour);
    const unsigned x = static_cast<unsigned>(static_cast<int>(kLabelX) + c.dx);
    const unsigned y = static_cast<unsigned>(static_cast<int>(kLabelY) + c.dy);
    EXPECT_FALSE(ShownAt(c.asked, x, y)) << c.name;
    if (c.dx == 0 && c.dy == 0) {
        EXPECT_TRUE(simscreen::FindMask(*screen_, Mask(c.asked), kWhite).empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Harness, WrongTexts,
    ::testing::Values(
        WrongCase{"a prefix of the shown text", "Ready", kWhite, false, "Read", 0, 0},
        WrongCase{"the shown text followed by more", "Ready!", kWhite, false, "Ready", 0, 0},
        WrongCase{"the text in another colour", "Ready", kOrange, false, "Ready", 0, 0},
        WrongCase{"any text over a field of the colour", "Ready", kWhite, true, "Ready", 0, 0},
        WrongCase{"another text of the same letters", "Raedy", kWhite, false, "Ready", 0, 0},
        WrongCase{"the text one pixel lower", "Ready", kWhite, false, "Ready", 0, 1},
        WrongCase{"the text one pixel to the right", "Ready", kWhite, false, "Ready", 1, 0}),
    [](const ::testing::TestParamInfo<WrongCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(TextOracle, SuffixFoundInsideALongerTextIsRefused)
{
    // The suffix's glyphs are drawn exactly; only the glyph before them
    // gives it away.
    Show("Already", kLabelX, kLabelY);
    const auto whole = simscreen::FindMask(*screen_, Mask("Already"), kWhite);
    ASSERT_EQ(whole.size(), 1u);
    const unsigned suffix_x = kLabelX + Mask("Al").width + 2;
    EXPECT_TRUE(simscreen::FindMask(*screen_, Mask("ready"), kWhite).empty());
    EXPECT_FALSE(ShownAt("ready", suffix_x, kLabelY));
}

TEST_F(TextOracle, ATextShownTwiceIsFoundTwice)
{
    Show("OK", 40, 60);
    Show("OK", 300, 120);
    const auto places = simscreen::FindMask(*screen_, Mask("OK"), kWhite);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], std::make_pair(40u, 60u));
    EXPECT_EQ(places[1], std::make_pair(300u, 120u));
}

TEST_F(TextOracle, ATextAtTheScreensEdgesIsStillFound)
{
    Show("Edge", 0, 0);
    const unsigned right_x = 800 - Mask("Edge").width;
    Show("Edge", right_x, 464);
    EXPECT_TRUE(ShownAt("Edge", 0, 0));
    EXPECT_TRUE(ShownAt("Edge", right_x, 464));
}

} // namespace
