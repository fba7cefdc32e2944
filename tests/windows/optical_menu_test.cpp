// The optical menu as the program shows it: layout, the icons' looks,
// where each leads, the connection text and the way back.
#include "gui/keypad.h"
#include "gui/scheduler.h"
#include "tests/windows/optical_harness.h"

namespace
{

using namespace windows_test;

class OpticalMenu : public OpticalTest
{
  protected:
    void SetUp() override { ASSERT_TRUE(OpenOpticalMenu()); }

    bool IconShown(int icon, bool pressed)
    {
        const MenuIcon &Icon = kMenuIcons[icon];
        return Eventually([&] {
            return scenario_.PictureShownAt(pressed ? Icon.pressed : Icon.bitmap, Icon.x, Icon.y,
                                            80, 80) &&
                   scenario_.TextCentredIn(Icon.label, Icon.x - 30, Icon.y + 85, 140,
                                           pressed ? kOrange : kWhite);
        });
    }
};

TEST_F(OpticalMenu, ShowsTitleFiveIconsAndTheInfoBeforeAnyConnect)
{
    EXPECT_TRUE(ShowsTitle("OPM  testV20150629"));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bar_status.bmp", 0, 0, 800, 5));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bg_main.bmp", 0, 30, 800, 90));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bar_info.bmp", 0, 450, 800, 4));
    for (int icon = 1; icon <= 5; icon++)
        EXPECT_TRUE(IconShown(icon, false)) << "icon " << icon;
    EXPECT_TRUE(InfoLineShows("K750 Optical FCT !"));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/btn_back.bmp", 650, 454, 60, 25));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/optical_menu.png"));
}

// Each icon shows its pressed look while held, opens its window on the
// release (here away from the icon), and that window's back button
// returns to the menu.
TEST_F(OpticalMenu, EveryIconOpensItsWindowAndEveryBackButtonReturns)
{
    for (int icon = 1; icon <= 5; icon++) {
        SCOPED_TRACE("icon " + std::to_string(icon));
        const MenuIcon &Icon = kMenuIcons[icon];
        scenario_.Press(Icon.x + 40, Icon.y + 40);
        EXPECT_TRUE(IconShown(icon, true));
        scenario_.Move(400, 420);
        ASSERT_TRUE(Navigate([this] { scenario_.Release(); }, Icon.title));
        ASSERT_TRUE(Back("OPM  testV20150629"));
        EXPECT_TRUE(IconShown(icon, false));
    }
    ASSERT_TRUE(Back("MainBoard  testV20150629")) << "the menu's own back button";
}

TEST_F(OpticalMenu, KeysAndKnobDoNothing)
{
    GUIWINDOW *pMenu = GetCurrWindow();
    const auto before = scenario_.Region(0, 0, 799, 269);
    for (unsigned key : {GUIKEY_F1, GUIKEY_F5, GUIKEY_ENTER, GUIKEY_ESC})
        scenario_.Key(key);
    scenario_.Knob(true, 3);
    scenario_.Knob(false, 3);
    // Input is handled in order: once a later press shows, the keys and
    // knob steps before it have been handled.
    scenario_.Press(390, 310);
    ASSERT_TRUE(IconShown(5, true));
    EXPECT_EQ(GetCurrWindow(), pMenu);
    EXPECT_EQ(scenario_.Region(0, 0, 799, 269), before) << "nothing above the pressed icon moved";
    scenario_.Move(400, 420);
    ASSERT_TRUE(Navigate([this] { scenario_.Release(); }, "E2PROM"));
}

TEST_F(OpticalMenu, AfterAConnectTheInfoLineSaysSo)
{
    ASSERT_TRUE(OpenFromMenu(3));
    scenario_.Tap(500, 60);
    ASSERT_TRUE(InfoLineShows("Connect Success!!!"));
    ASSERT_TRUE(Back("OPM  testV20150629"));
    EXPECT_TRUE(InfoLineShows("Connect Success !"));
}

} // namespace
