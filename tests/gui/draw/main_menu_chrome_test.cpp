// The main menu's chrome drawn through the real components on the panel,
// written as a PNG so that the look of the supplied files can be judged.
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "tests/gui/draw/main_menu_chrome.h"
#include "sim/screen/screenshot.h"
#include "sim/instrument/supplied_files.h"

#include <cstdlib>
#include <filesystem>

namespace
{

using main_menu_chrome::LabelLayout;

class MainMenuChromeTest : public ScreenTest
{
  protected:
    MainMenuChromeTest()
    {
        std::string error;
        EXPECT_TRUE(siminstrument::InstallSuppliedFiles(error)) << error;
        pFont_ = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        SetCurrFont(pFont_);
    }
    ~MainMenuChromeTest() override { DestroyFont(&pFont_); }

    // Columns of the label's area holding the label's white ink.
    std::pair<unsigned int, unsigned int> WhiteSpan(const LabelLayout &layout) const
    {
        unsigned int left = ~0u, right = 0;
        for (unsigned int y = layout.y; y < layout.y + layout.h; y++) {
            for (unsigned int x = layout.x; x < layout.x + layout.w; x++) {
                if (Rgb(x, y) == 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return {left, right};
    }

    GUIFONT *pFont_ = nullptr;
};

TEST_F(MainMenuChromeTest, PaintsBarsDeskIconsAndLabelsAndSavesThePicture)
{
    ASSERT_EQ(main_menu_chrome::Paint(), 0);

    const std::filesystem::path png =
        std::filesystem::path(FCT_SCREENS_DIR) / "main_menu_chrome.png";
    std::filesystem::create_directories(png.parent_path());
    std::string error;
    ASSERT_TRUE(simscreen::WriteScreenPng(*screen_, png.string(), error)) << error;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // The centred texts sit in the middle of their labels, the info text
    // at the left edge of its line.
    const LabelLayout &title = main_menu_chrome::kTitle;
    const LabelLayout *labels = main_menu_chrome::kCaptions;
    for (const LabelLayout &label : {title, labels[0], labels[1]}) {
        const auto span = WhiteSpan(label);
        const int left_margin = static_cast<int>(span.first - label.x);
        const int right_margin = static_cast<int>(label.x + label.w - 1 - span.second);
        EXPECT_LE(std::abs(left_margin - right_margin), 4) << label.text;
    }
    EXPECT_LE(WhiteSpan(labels[2]).first, 22u);
    // The icons cover the desk where they stand.
    EXPECT_NE(Rgb(540, 210), Rgb(400, 210));
    EXPECT_NE(Rgb(240, 210), Rgb(400, 210));
}

} // namespace
