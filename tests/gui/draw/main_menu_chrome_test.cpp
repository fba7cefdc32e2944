// The main menu's chrome drawn through the real components on the panel,
// written as a PNG so that the look of the supplied files can be judged.
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/picture.h"
#include "sim/screenshot.h"
#include "sim/supplied_files.h"

#include <cstdlib>
#include <filesystem>

namespace
{

struct PictureLayout {
    unsigned int x, y, w, h;
    const char *file;
};

struct LabelLayout {
    unsigned int x, y, w, h;
    const char *text;
    int align;
};

class MainMenuChromeTest : public ScreenTest
{
  protected:
    MainMenuChromeTest()
    {
        std::string error;
        EXPECT_TRUE(simdev::InstallSuppliedFiles(error)) << error;
        pFont_ = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        SetCurrFont(pFont_);
    }
    ~MainMenuChromeTest() override { DestroyFont(&pFont_); }

    static int Show(const PictureLayout &layout)
    {
        GUIPICTURE *pPicture = CreatePicture(layout.x, layout.y, layout.w, layout.h, layout.file);
        const int iResult = DisplayPicture(pPicture);
        DestroyPicture(&pPicture);
        return iResult;
    }

    static int Show(const LabelLayout &layout)
    {
        GUICHAR *pText = TransString(layout.text);
        GUILABEL *pLabel = CreateLabel(layout.x, layout.y, layout.w, layout.h, pText);
        SetLabelAlign(layout.align, pLabel);
        const int iResult = DisplayLabel(pLabel);
        DestroyLabel(&pLabel);
        free(pText);
        return iResult;
    }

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
    const PictureLayout pictures[] = {
        {0, 0, 800, 30, "/app/fct/bitmap/bar_status.bmp"},
        {0, 30, 800, 420, "/app/fct/bitmap/bg_main.bmp"},
        {0, 450, 800, 30, "/app/fct/bitmap/bar_info.bmp"},
    };
    const LabelLayout title = {0, 5, 800, 30, "MainBoard  testV20150629", GUILABEL_ALIGN_CENTER};
    const PictureLayout icons[] = {
        {500, 170, 80, 80, "/app/fct/bitmap/ico_1.bmp"},
        {200, 170, 80, 80, "/app/fct/bitmap/ico_2.bmp"},
    };
    const LabelLayout labels[] = {
        {470, 255, 140, 16, "Opticl_FCT", GUILABEL_ALIGN_CENTER},
        {170, 255, 140, 16, "MainBoard_FCT", GUILABEL_ALIGN_CENTER},
        {20, 458, 630, 16, "Welcome to K750_FCT !", GUILABEL_ALIGN_LEFT},
    };
    for (const PictureLayout &picture : pictures)
        ASSERT_EQ(Show(picture), 0) << picture.file;
    ASSERT_EQ(Show(title), 0);
    for (const PictureLayout &icon : icons)
        ASSERT_EQ(Show(icon), 0) << icon.file;
    for (const LabelLayout &label : labels)
        ASSERT_EQ(Show(label), 0) << label.text;

    const std::filesystem::path png =
        std::filesystem::path(FCT_SCREENS_DIR) / "main_menu_chrome.png";
    std::filesystem::create_directories(png.parent_path());
    std::string error;
    ASSERT_TRUE(simdev::WriteScreenPng(*screen_, png.string(), error)) << error;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // The centred texts sit in the middle of their labels, the info text
    // at the left edge of its line.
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
