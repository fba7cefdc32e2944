// The main menu as the program shows it: layout, texts, the icons' looks
// and where they lead.
#include "gui/scheduler.h"
#include "tests/program/program_harness.h"

#include <chrono>
#include <thread>

namespace
{

using program_test::kOrange;
using program_test::kWhite;

class MainMenu : public program_test::ProgramTest
{
  protected:
    void SetUp() override { ASSERT_TRUE(StartProgram()); }

    bool IconShown(const std::string &bitmap, unsigned x, const std::string &label, unsigned colour)
    {
        return Eventually([&] {
            return scenario_.PictureShownAt(bitmap, x, 170, 80, 80) &&
                   scenario_.TextCentredIn(label, x - 30, 255, 140, colour);
        });
    }
};

TEST_F(MainMenu, ShowsTitleIconsAndTheWelcome)
{
    EXPECT_TRUE(ShowsTitle("MainBoard  testV20150629"));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bar_status.bmp", 0, 0, 800, 5));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bg_main.bmp", 0, 30, 800, 140));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bar_info.bmp", 0, 450, 800, 8));
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_2.bmp", 200, "MainBoard_FCT", kWhite))
        << "the main-board icon on the left";
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_1.bmp", 500, "Opticl_FCT", kWhite))
        << "the optical icon on the right";
    EXPECT_TRUE(ShowsText("Welcome to K750_FCT !", 20, 458));
    EXPECT_FALSE(scenario_.PictureShownAt("/app/fct/bitmap/btn_back.bmp", 650, 454, 60, 25))
        << "no back button";
}

TEST_F(MainMenu, OpticalIconLeadsToTheOpticalMenuAndBackReturns)
{
    scenario_.Press(540, 210);
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_1_press.bmp", 500, "Opticl_FCT", kOrange));
    // Released away from the icon: the release still belongs to it.
    scenario_.Move(100, 400);
    ASSERT_TRUE(Navigate([this] { scenario_.Release(); }, "OPM  testV20150629"));
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_1.bmp", 500, "Opticl_FCT", kWhite));
    EXPECT_TRUE(ShowsText("Welcome to K750_FCT !", 20, 458));
}

// A script or an operator touches what a new window shows as soon as it
// shows it. However late the host runs the window's thread on from its
// paint, the picture counts as shown only once the window takes touches,
// so the touch reaches it.
TEST_F(MainMenu, ATouchAnsweringANewWindowsFirstPictureReachesThatWindow)
{
    SetAfterPaintHook(
        [](GUIWINDOW *) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    scenario_.Tap(540, 210);
    ASSERT_TRUE(ShowsText("K750 Optical FCT !", 20, 458));
    scenario_.Tap(390, 160);
    EXPECT_TRUE(ShowsTitle("OPM Adjust")) << "the touch on the OPM adjust icon was taken";
}

TEST_F(MainMenu, MainBoardIconLeadsThereAndBackReturns)
{
    scenario_.Press(240, 210);
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_2_press.bmp", 200, "MainBoard_FCT", kOrange));
    // Released away from the icon: the release still belongs to it.
    scenario_.Move(700, 400);
    ASSERT_TRUE(Navigate([this] { scenario_.Release(); }, "Mainboard FCT"));
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    EXPECT_TRUE(IconShown("/app/fct/bitmap/ico_2.bmp", 200, "MainBoard_FCT", kWhite));
    EXPECT_TRUE(ShowsText("Welcome to K750_FCT !", 20, 458));
}

TEST_F(MainMenu, AfterConnectingTheFixtureTheMenuSaysSo)
{
    ASSERT_TRUE(OpenMainBoardWindow());
    Touch(487, 100);
    ASSERT_TRUE(ShowsText("Connect success!!!", 20, 458));
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    EXPECT_TRUE(ShowsText("Connect Success !", 20, 458));
}

} // namespace
