// The main-board window on the simulated instrument: its layout, the
// buttons that wait for the fixture, the connect step, the input shield
// and the way in and out.
#include "tests/mainboard/mainboard_harness.h"

#include <climits>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace
{

using namespace mainboard_test;

using MainBoardWindow = MainBoardTest;

// How many descriptors of the fixture's line this process holds (the
// fixture model keeps one of its own): asked of the system, not of the
// application's variable, which the window thread changes.
int FixtureLineDescriptors(const std::string &port_path)
{
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    int held = 0;
    while (const dirent *entry = readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == port_path)
            held++;
    }
    closedir(fds);
    return held;
}

TEST_F(MainBoardWindow, ShowsItsButtonsDataAreaAndInfoLine)
{
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/bar_status.bmp", 0, 0, 800, 5));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/frm_dataInfo.bmp", 20, 30, 400, 400));
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/btn_back.bmp", 650, 454, 60, 25));
    for (int b = 0; b < MB_BTN_COUNT; b++) {
        const auto button = static_cast<MainBoardButton>(b);
        if (button == MB_BTN_F21)
            continue; // never shown
        const bool greyed = button == MB_BTN_F1 || button == MB_BTN_F2 || button == MB_BTN_F52 ||
                            button == MB_BTN_F7;
        EXPECT_TRUE(ButtonLooks(button, greyed ? "disable" : "enable")) << "button " << b;
    }
    // The bracket from the connect button to the fixture buttons.
    for (auto [x, y] : {std::pair{545u, 90u}, {560u, 70u}, {560u, 115u}, {590u, 61u}, {590u, 121u}})
        EXPECT_EQ(scenario_.Pixel(x, y), kWhite) << x << ", " << y;
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/mainboard.png"));
}

TEST_F(MainBoardWindow, FixtureButtonsAreDeafUntilTheFixtureIsConnected)
{
    const std::string &line = station().fixture()->port_path();
    const int closed = FixtureLineDescriptors(line);
    for (MainBoardButton button : {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52})
        Tap(button);
    // Taken after the taps above: once its result shows, they were dropped.
    ASSERT_TRUE(RunBarrierCheck());
    for (MainBoardButton button : {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52})
        EXPECT_TRUE(ButtonLooks(button, "disable"));
    EXPECT_TRUE(scenario_.FindText("Please, wait aboult 10 sec!", kOrange).empty());

    ASSERT_TRUE(Connect());
    EXPECT_TRUE(ShowsText("Connect success!!!", 20, 458));
    EXPECT_EQ(FixtureLineDescriptors(line), closed + 1) << "the port is open";
    for (MainBoardButton button : {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52})
        EXPECT_TRUE(ButtonLooks(button, "enable"));
    Press(MB_BTN_F1);
    EXPECT_TRUE(ButtonLooks(MB_BTN_F1, "active")) << "F1 now reacts";
    scenario_.Release();
    EXPECT_TRUE(LineShown(12, " OK  TP68:   1.04100V  ", kWhite));

    // A second press disconnects.
    Tap(MB_BTN_F11);
    ASSERT_TRUE(ShowsText("Connect fail!!!", 20, 458));
    EXPECT_EQ(FixtureLineDescriptors(line), closed) << "the port is closed";
    for (MainBoardButton button : {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52})
        EXPECT_TRUE(ButtonLooks(button, "disable"));
}

TEST_F(MainBoardWindow, ASilentFixtureLeavesItsButtonsGreyed)
{
    const std::string &line = station().fixture()->port_path();
    const int closed = FixtureLineDescriptors(line);
    station().fixture()->set_fault(simfixture::Fault::Silent);
    Tap(MB_BTN_F11);
    ASSERT_TRUE(ShowsText("Connect fail!!!", 20, 458));
    EXPECT_EQ(FixtureLineDescriptors(line), closed) << "the port is closed again";
    for (MainBoardButton button : {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52})
        EXPECT_TRUE(ButtonLooks(button, "disable"));
    Tap(MB_BTN_F1);
    ASSERT_TRUE(RunBarrierCheck());
    EXPECT_TRUE(scenario_.FindText(" OK  TP97:   1.07100V  ", kWhite).empty()) << "F1 stays deaf";
}

TEST_F(MainBoardWindow, ButtonsWithoutTextOnlyChangeTheirLook)
{
    Press(MB_BTN_F12);
    EXPECT_TRUE(ButtonLooks(MB_BTN_F12, "active"));
    scenario_.Release();
    EXPECT_TRUE(ButtonLooks(MB_BTN_F12, "enable"));
    // F7 is greyed and takes no touch at all.
    Press(MB_BTN_F7);
    scenario_.Release();
    ASSERT_TRUE(RunBarrierCheck());
    EXPECT_TRUE(ButtonLooks(MB_BTN_F7, "disable"));
}

TEST_F(MainBoardWindow, TouchesDuringALongCheckAreDropped)
{
    ASSERT_TRUE(Connect());
    Tap(MB_BTN_F2);
    ASSERT_TRUE(ResultShown("Please, wait aboult 10 sec!", kOrange));
    // While the ADC check runs the shield takes every touch.
    const ButtonSpot &ddr = kButtonSpots[MB_BTN_F31];
    EXPECT_EQ(scenario::Scenario::TouchLayerAt(ddr.x + 52, ddr.y + 40), 10);
    scenario_.Tap(ddr.x + 52, ddr.y + 40);
    ASSERT_TRUE(ButtonLooks(MB_BTN_F2, "enable")) << "the ADC check has ended";
    // Any check queued behind the ADC check would show before this one.
    Tap(MB_BTN_F71);
    ASSERT_TRUE(ShowsText("Check SDcard OK!", kResultX, kResultY, kWhite));
    EXPECT_TRUE(scenario_.FindText("FPGA DDR OK!!", kWhite).empty())
        << "the touch made under the shield never ran its check";
}

TEST_F(MainBoardWindow, LeavingAndComingBackStartsClean)
{
    ASSERT_TRUE(RunBarrierCheck());
    ASSERT_TRUE(Back("MainBoard  testV20150629"));
    ASSERT_TRUE(OpenMainBoardWindow());
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/frm_dataInfo.bmp", 20, 30, 400, 400));
    EXPECT_TRUE(scenario_.FindText("FPGA DDR OK!!", kWhite).empty());
}

TEST_F(MainBoardWindow, KeyCheckOpensAndReturns)
{
    ASSERT_TRUE(Navigate([this] { Tap(MB_BTN_F4); }, "Key Check"));
    ASSERT_TRUE(Back("Mainboard FCT"));
    EXPECT_TRUE(ShowsText("K750 Mainboard FCT !", 20, 458));
}

} // namespace
