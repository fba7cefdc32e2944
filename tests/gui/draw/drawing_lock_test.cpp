// Drawing from two threads: the window's thread and a worker that reports
// into the same window.
#include "tests/gui/draw/font_samples.h"
#include "tests/gui/draw/screen_fixture.h"

#include "gui/colour.h"
#include "gui/drawing_lock.h"
#include "gui/guichar.h"
#include "gui/label.h"
#include "sim/scenario/wait_until.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

// Whether thread `tid` of this process sleeps on a futex (a lock it waits
// for), as the kernel tells it.
bool SleepsOnAFutex(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string where;
    file >> where;
    return where.find("futex") != std::string::npos;
}

class DrawingLockTest : public ScreenTest
{
  protected:
    DrawingLockTest()
    {
        UseScreen(simscreen::PanelLayout(24));
        FontSample sample;
        sample.columns = {{'o', {4, 11}}};
        WriteFile("/font.fnt", EncodeFont(sample));
        pDefault_ = CreateFont("/font.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        SetCurrFont(pDefault_);
    }
    ~DrawingLockTest() override { DestroyFont(&pDefault_); }

    static GUILABEL *Label(unsigned int x, unsigned int y, GUIFONT *pFont)
    {
        GUICHAR *pString = TransString("oooo");
        GUILABEL *pLabel = CreateLabel(x, y, 100, 16, pString);
        free(pString);
        if (pFont != nullptr)
            SetLabelFont(pFont, pLabel);
        return pLabel;
    }

    GUIFONT *pDefault_ = nullptr;
};

// Each thread shows a label in a font of its own, as a window's thread and
// a worker do; each display makes its font current and puts back the one
// it found. Interleaved, a thread would put back the other's font, which
// stays current after that font is destroyed.
TEST_F(DrawingLockTest, TwoThreadsDisplayingOwnFontsLeaveTheDefaultCurrent)
{
    GUIFONT *pOrange = CreateFont("/font.fnt", 16, 16, 0xF8A800, GUI_NO_COLOR);
    GUIFONT *pGreen = CreateFont("/font.fnt", 16, 16, 0x00FF00, GUI_NO_COLOR);
    GUILABEL *pOrangeLabel = Label(0, 0, pOrange);
    GUILABEL *pGreenLabel = Label(0, 40, pGreen);
    std::atomic<bool> go{false};
    auto show = [&](GUILABEL *pLabel) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 5000; i++)
            DisplayLabel(pLabel);
    };
    std::thread orange(show, pOrangeLabel);
    std::thread green(show, pGreenLabel);
    go = true;
    orange.join();
    green.join();
    DestroyLabel(&pOrangeLabel);
    DestroyLabel(&pGreenLabel);
    DestroyFont(&pOrange);
    DestroyFont(&pGreen);
    EXPECT_EQ(GetCurrFont(), pDefault_);
    EXPECT_EQ(Rgb(4, 0), 0xF8A800u);
    EXPECT_EQ(Rgb(4, 40), 0x00FF00u);
}

// A window holding the lock around a sequence (a background, then its
// text) is never drawn into by a worker; the holder itself can go on
// drawing, since the lock is taken again by every display it makes.
TEST_F(DrawingLockTest, ADisplayWaitsWhileAnotherThreadHoldsTheLock)
{
    GUILABEL *pWorkerLabel = Label(0, 0, nullptr);
    GUILABEL *pOwnLabel = Label(0, 40, nullptr);
    std::atomic<bool> displayed{false};
    std::atomic<pid_t> worker_tid{0};
    std::thread worker;
    {
        GUIDrawingLock lock;
        worker = std::thread([&] {
            worker_tid = gettid();
            DisplayLabel(pWorkerLabel);
            displayed = true;
        });
        // The display's first wait is for the drawing lock: once the worker
        // sleeps there, nothing it could draw is still on its way.
        EXPECT_TRUE(scenario::WaitUntil(
            [&] { return displayed || (worker_tid != 0 && SleepsOnAFutex(worker_tid)); }));
        EXPECT_FALSE(displayed);
        EXPECT_EQ(Rgb(4, 0), 0u) << "nothing drawn while the lock is held elsewhere";
        EXPECT_EQ(DisplayLabel(pOwnLabel), 0);
        EXPECT_EQ(Rgb(4, 40), 0xFFFFFFu);
    }
    worker.join();
    EXPECT_TRUE(displayed);
    EXPECT_EQ(Rgb(4, 0), 0xFFFFFFu);
    DestroyLabel(&pWorkerLabel);
    DestroyLabel(&pOwnLabel);
}

} // namespace
