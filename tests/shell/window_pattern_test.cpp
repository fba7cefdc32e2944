// A small window of our own written to the window pattern, run in the
// scenario harness: what it shows is read from the screen's pixels.
#include "app/shell/window_pattern.h"
#include "gui/font.h"
#include "gui/keypad.h"
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kPressedText = 0x3C3028;
constexpr unsigned kBlack = 0x000000;

// Window callbacks append to the journal while the test body reads it, so every access to
// g_Journal takes this lock.
std::mutex g_JournalMutex;
std::vector<std::string> g_Journal;
// Starts at 1, which is neither of the results the tests wait for (0 and -2), so a wait cannot end
// before a key handler has stored a result.
std::atomic<int> g_iUpdateResult{1};

void Note(const std::string &what)
{
    std::lock_guard<std::mutex> lock(g_JournalMutex);
    g_Journal.push_back(what);
}

bool Noted(const std::string &what)
{
    std::lock_guard<std::mutex> lock(g_JournalMutex);
    // Matches a whole entry anywhere in the journal, so it cannot tell a first "painted" from a
    // second one.
    return std::find(g_Journal.begin(), g_Journal.end(), what) != g_Journal.end();
}

// The test window's module state, as a window module keeps it.
struct ProbeWindow {
    // One static instance serves both windows, and each init overwrites every pointer. This works
    // only because the first window's exit has released its objects before the second init runs.
    GUIWINDOW *pFrm = nullptr;
    GUIPICTURE *pBarStatus, *pDesk, *pBarInfo, *pBtnBack, *pBtnStart;
    GUILABEL *pLblTitle, *pLblInfo, *pLblStart;
    GUICHAR *pStrTitle, *pStrInfo, *pStrStart, *pStrUpdated;
} g_Probe;

const char *g_strTitle = "Probe";

int ProbeNextInit(void *pWndObj);
int ProbeExit(void *pWndObj);
int ProbePaint(void *pWndObj);
int ProbeLoop(void *pWndObj);

int ProbeBtnStart_Down(void *, int, void *, int)
{
    return ShowBtn_FuncDown(g_Probe.pBtnStart, g_Probe.pLblStart);
}

int ProbeBtnStart_Up(void *, int, void *, int)
{
    ShowBtn_FuncUp(g_Probe.pBtnStart, g_Probe.pLblStart);
    Note("start released");
    return 0;
}

int ProbeBtnBack_Up(void *, int, void *, int)
{
    // The second window reuses the exit, paint and loop callbacks. Only its init differs, which
    // gives it another title and journal entry.
    return NavigateToWindow(g_Probe.pFrm, ProbeNextInit, ProbeExit, ProbePaint, ProbeLoop);
}

int ProbeWndKey_Down(void *pInArg, int, void *, int)
{
    // The key code travels by value inside the pointer argument, so it is cast back and never
    // dereferenced.
    const auto uiKey = static_cast<unsigned>(reinterpret_cast<uintptr_t>(pInArg));
    // F2 disables the label first and so leads to the refused update. Any other key, such as F1,
    // updates the label while it is still enabled.
    if (uiKey == GUIKEY_F2)
        SetLabelEnable(0, g_Probe.pLblInfo);
    // The result goes into an atomic because the test polls it from outside this callback. The
    // null last argument means that there is no background picture, so the label's area turns
    // black.
    g_iUpdateResult = UpdateLabelRes(g_Probe.pStrUpdated, g_Probe.pLblInfo, nullptr);
    return 0;
}

int ProbeInitTitled(void *pWndObj, const char *strTitle)
{
    ProbeWindow &w = g_Probe;
    w.pFrm = static_cast<GUIWINDOW *>(pWndObj);
    // The module keeps these strings and frees them in ProbeExit. They are made before the labels,
    // which are created from them.
    w.pStrTitle = TransString(strTitle);
    w.pStrInfo = TransString("Ready");
    w.pStrStart = TransString("Start");
    w.pStrUpdated = TransString("Updated");
    // The three bars tile the screen's height without a gap: 30 + 420 + 30 = 480 rows. The buttons
    // and labels created below lie on top of them.
    w.pBarStatus = CreatePicture(0, 0, 800, 30, "/app/fct/bitmap/bar_status.bmp");
    w.pDesk = CreatePicture(0, 30, 800, 420, "/app/fct/bitmap/bg_desk.bmp");
    w.pBarInfo = CreatePicture(0, 450, 800, 30, "/app/fct/bitmap/bar_info.bmp");
    w.pBtnBack = CreatePicture(650, 454, 60, 25, "/app/fct/bitmap/btn_back.bmp");
    w.pBtnStart = CreatePicture(40, 60, 105, 53, "/app/fct/bitmap/btn_enable.bmp");
    w.pLblTitle = CreateLabel(0, 5, 800, 30, w.pStrTitle);
    w.pLblInfo = CreateLabel(20, 458, 630, 16, w.pStrInfo);
    w.pLblStart = CreateLabel(40, 78, 105, 16, w.pStrStart);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, w.pLblTitle);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, w.pLblStart);
    // Only the two buttons become window components, as they are the objects the touch handlers
    // below are registered for. The bars and labels just get drawn.
    AddWindowComponents(w.pFrm, {w.pBtnStart, w.pBtnBack});
    LoginHandlers({{GUIMSG_COMP_DOWN, w.pBtnStart, ProbeBtnStart_Down},
                   {GUIMSG_COMP_UP, w.pBtnStart, ProbeBtnStart_Up},
                   {GUIMSG_COMP_UP, w.pBtnBack, ProbeBtnBack_Up},
                   {GUIMSG_KEY_DOWN, w.pFrm, ProbeWndKey_Down}});
    // Written last, so a test that sees this entry knows that the widgets exist and the handlers
    // are registered.
    Note(std::string(strTitle) + " init");
    return 0;
}

int ProbeInit(void *pWndObj)
{
    return ProbeInitTitled(pWndObj, g_strTitle);
}
int ProbeNextInit(void *pWndObj)
{
    return ProbeInitTitled(pWndObj, "Second");
}

int ProbeExit(void *pWndObj)
{
    ProbeWindow &w = g_Probe;
    w.pFrm = static_cast<GUIWINDOW *>(pWndObj);
    // The component list refers to the two buttons, so it is released before their pictures are
    // destroyed.
    ReleaseWindowComponents(w.pFrm);
    for (GUIPICTURE **pp : {&w.pBarStatus, &w.pDesk, &w.pBarInfo, &w.pBtnBack, &w.pBtnStart})
        DestroyPicture(pp);
    for (GUILABEL **pp : {&w.pLblTitle, &w.pLblInfo, &w.pLblStart})
        DestroyLabel(pp);
    // The texts go after the labels that were created from them, so no label is left pointing at
    // freed text.
    for (GUICHAR *p : {w.pStrTitle, w.pStrInfo, w.pStrStart, w.pStrUpdated})
        free(p);
    Note("exit");
    return 0;
}

int ProbePaint(void *)
{
    ProbeWindow &w = g_Probe;
    // Paint order decides what is visible. The back button covers rows 454 to 478, inside the info
    // bar's 450 to 479, so it must be drawn after that bar, and each label after the picture
    // beneath it.
    DisplayPicture(w.pBarStatus);
    DisplayPicture(w.pDesk);
    DisplayPicture(w.pBarInfo);
    DisplayLabel(w.pLblTitle);
    DisplayPicture(w.pBtnStart);
    DisplayLabel(w.pLblStart);
    DisplayLabel(w.pLblInfo);
    DisplayPicture(w.pBtnBack);
    // Noted after the last draw call, because the fixture takes this entry as the sign that the
    // window is ready.
    Note("painted");
    return 0;
}

int ProbeLoop(void *pWndObj)
{
    // The window has no periodic work, so its loop callback only sends the request that turns the
    // loop off.
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

class WindowPattern : public ::testing::Test
{
  protected:
    WindowPattern() : scenario_(5.0)
    {
        {
            std::lock_guard<std::mutex> lock(g_JournalMutex);
            // The journal is global and outlives each test. An old "painted" entry would end the
            // wait below at once. The lock's scope closes before the window starts, because
            // ProbeInit and ProbePaint take the same mutex.
            g_Journal.clear();
        }
        GUIWINDOW *pWnd =
            CreateWindow(0, 0, 800, 480, ProbeInit, ProbeExit, ProbePaint, ProbeLoop, nullptr);
        EXPECT_TRUE(scenario_.Start(pWnd));
        EXPECT_TRUE(scenario::WaitUntil([] { return Noted("painted"); }));
    }
    static bool Eventually(const std::function<bool()> &condition)
    {
        return scenario::WaitUntil(condition);
    }

    scenario::Scenario scenario_;
};

TEST_F(WindowPattern, PaintShowsTheChromeWithLaterDrawingOnTop)
{
    // Each strip stops where something else begins: the title starts at row 5, the button at row
    // 60, the back button at row 454 and the button's text at row 78. Only uncovered rows are
    // compared with the bitmaps.
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/bar_status.bmp", 0, 0, 800, 5));
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/bg_desk.bmp", 0, 30, 800, 30));
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/bar_info.bmp", 0, 450, 800, 4));
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/btn_back.bmp", 650, 454, 60, 25))
        << "the back button lies over the info bar";
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/btn_enable.bmp", 40, 60, 105, 18))
        << "the button lies over the desk";

    const auto titles = scenario_.FindText("Probe", kWhite, 0, 5, 799, 5);
    ASSERT_EQ(titles.size(), 1u) << "the title is drawn over the status bar";
    const unsigned title_width = 800 - 2 * titles[0].first;
    EXPECT_NEAR(titles[0].first, (800 - title_width) / 2, 1) << "centred";
    EXPECT_TRUE(scenario_.TextShownAt("Ready", 20, 458, kWhite))
        << "the info line over the info bar";
    EXPECT_EQ(scenario_.FindText("Start", kWhite, 40, 78, 144, 78).size(), 1u);
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/window_pattern.png"));
}

TEST_F(WindowPattern, FunctionButtonShowsPressedAndReleasedLooks)
{
    scenario_.Press(100, 80);
    EXPECT_TRUE(Eventually([&] {
        return scenario_.PictureShownAt("/app/fct/bitmap/btn_active.bmp", 40, 60, 105, 18) &&
               scenario_.FindText("Start", kPressedText, 40, 78, 144, 78).size() == 1;
    }));
    // The point (500, 300) is outside the button, which spans x 40 to 144 and y 60 to 112. The
    // release must still reach the button that took the press, or it would stay in its pressed
    // look.
    scenario_.Move(500, 300);
    scenario_.Release();
    // The up handler redraws the button before it writes this entry, so the two screen checks that
    // follow need no wait of their own.
    EXPECT_TRUE(Eventually([] { return Noted("start released"); }))
        << "released away from the button";
    EXPECT_TRUE(scenario_.PictureShownAt("/app/fct/bitmap/btn_enable.bmp", 40, 60, 105, 18));
    EXPECT_EQ(scenario_.FindText("Start", kWhite, 40, 78, 144, 78).size(), 1u);
}

TEST_F(WindowPattern, BackButtonNavigatesAndTheFirstWindowIsTornDown)
{
    GUIWINDOW *pFirst = GetCurrWindow();
    // This point lies inside the back button, which spans x 650 to 709 and y 454 to 478.
    scenario_.Tap(680, 465);
    ASSERT_TRUE(Eventually([&] { return Noted("Second init") && GetCurrWindow() != pFirst; }));
    EXPECT_TRUE(
        Eventually([&] { return scenario_.FindText("Second", kWhite, 0, 5, 799, 5).size() == 1; }));
    // Taken only after the last wait, because Noted locks the same non-recursive mutex and would
    // deadlock if called while it is held.
    std::lock_guard<std::mutex> lock(g_JournalMutex);
    const std::vector<std::string> expected{"Probe init", "painted", "exit", "Second init",
                                            "painted"};
    EXPECT_EQ(g_Journal, expected) << "the first window exits before the second starts";
}

TEST_F(WindowPattern, UpdateLabelResBlackensExactlyTheLabelWithoutBackground)
{
    // The label covers x 20 to 649 and y 458 to 473. These four points lie one pixel beyond its
    // left, right, top and bottom edges, so an update that paints too far shows up here.
    const std::vector<unsigned> outside_before = {
        scenario_.Pixel(19, 460), scenario_.Pixel(650, 460), scenario_.Pixel(30, 457),
        scenario_.Pixel(30, 474)};
    scenario_.Key(GUIKEY_F1);
    ASSERT_TRUE(Eventually([] { return g_iUpdateResult == 0; }));
    ASSERT_TRUE(Eventually([&] { return scenario_.TextShownAt("Updated", 20, 458, kWhite); }));
    // Inside the label: black wherever the new text has no ink.
    std::string error;
    // The same text is rendered separately from the same font file, which tells for each pixel
    // whether it may be white.
    const auto mask =
        simscreen::RenderText(simplat::host_path("/app/fct/font/unicode.fnt"), "Updated", error);
    ASSERT_TRUE(mask.has_value()) << error;
    unsigned not_black = 0;
    for (unsigned y = 458; y <= 473; y++)
        for (unsigned x = 20; x <= 649; x++) {
            // The size checks come first, so the mask is never read beyond its edges. Pixels right
            // of or below the text count as having no ink and must be black. Starting at 20 and
            // 458 keeps the unsigned subtractions from wrapping.
            const bool ink =
                x - 20 < mask->width && y - 458 < mask->height && mask->at(x - 20, y - 458);
            if (!ink && scenario_.Pixel(x, y) != kBlack)
                not_black++;
        }
    EXPECT_EQ(not_black, 0u);
    const std::vector<unsigned> outside_after = {
        scenario_.Pixel(19, 460), scenario_.Pixel(650, 460), scenario_.Pixel(30, 457),
        scenario_.Pixel(30, 474)};
    EXPECT_EQ(outside_after, outside_before) << "nothing outside the label's rectangle";
}

TEST_F(WindowPattern, UpdateLabelResOnADisabledLabelDrawsOnlyTheBackground)
{
    scenario_.Key(GUIKEY_F2);
    ASSERT_TRUE(Eventually([] { return g_iUpdateResult == -2; }));
    // Neither text may remain: the old one has been painted over and the new one is not drawn,
    // although the call did change the screen.
    EXPECT_TRUE(scenario_.FindText("Ready", kWhite, 20, 458, 649, 458).empty());
    EXPECT_TRUE(scenario_.FindText("Updated", kWhite, 20, 458, 649, 458).empty());
    EXPECT_EQ(scenario_.Pixel(21, 459), kBlack);
}

TEST(WindowPatternArguments, UpdateLabelResRefusesMissingTextOrLabel)
{
    GUICHAR *pText = TransString("x");
    GUILABEL *pLabel = CreateLabel(0, 0, 10, 16, pText);
    EXPECT_EQ(UpdateLabelRes(nullptr, pLabel, nullptr), -1);
    EXPECT_EQ(UpdateLabelRes(pText, nullptr, nullptr), -1);
    // As in ProbeExit, the label goes before the text it was created from.
    DestroyLabel(&pLabel);
    free(pText);
}

} // namespace
