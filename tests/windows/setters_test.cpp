// The setters the optical procedures report through, called from another
// thread as the workers call them: they draw only on their own window
// while it is shown, and a window's Exit racing them never leaves them a
// freed text or component.
#include "app/optical/frm_adjust_setinfo.h"
#include "app/optical/frm_apdadj_setinfo.h"
#include "app/optical/frm_opm_setinfo.h"
#include "app/windows/frm_optcheck_setinfo.h"
#include "tests/windows/optical_harness.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace windows_test;

// Every setter once, with a text no window shows of its own.
int CallEverySetter()
{
    char text[] = "reported from a worker";
    return FrmAdjustSetInfo(text) | FrmAdjustSetDataInfo(text, 1) | FrmAdjustSetDataInfo(text, 4) |
           FrmOPMSetInfo(text) | FrmApdAdjSetInfo1(text) | FrmApdAdjSetInfo2(text) |
           initTraceArea() | SetBtnF3Able() | FrmOptcheckSetDataInfo(text, 1) |
           FrmOptcheckSetDataInfo(text, 2);
}

class Setters : public OpticalTest
{
  protected:
    void SetUp() override { ASSERT_TRUE(OpenOpticalMenu()); }
};

TEST_F(Setters, DoNothingWhileTheirWindowIsNotShown)
{
    const auto screen = scenario_.Region(0, 0, 799, 479);
    EXPECT_EQ(CallEverySetter(), 0);
    EXPECT_EQ(scenario_.Region(0, 0, 799, 479), screen);
    EXPECT_TRUE(InfoLineShows("K750 Optical FCT !"));
}

// Areas other than the window's own are ignored, also while it is shown.
TEST_F(Setters, UnknownAreasAreIgnored)
{
    struct Case {
        int icon;
        int (*setter)(char *, int);
        int area;
    } cases[] = {{1, FrmAdjustSetDataInfo, 5},
                 {1, FrmAdjustSetDataInfo, 0},
                 {2, FrmOptcheckSetDataInfo, 3},
                 {2, FrmOptcheckSetDataInfo, 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(OpenFromMenu(c.icon));
        const auto screen = scenario_.Region(0, 0, 799, 479);
        char text[] = "reported from a worker";
        EXPECT_EQ(c.setter(text, c.area), 0);
        EXPECT_EQ(c.setter(nullptr, 1), 0);
        EXPECT_EQ(scenario_.Region(0, 0, 799, 479), screen) << c.icon << " " << c.area;
        ASSERT_TRUE(Back("OPM  testV20150629"));
    }
}

// A worker keeps reporting while the operator opens and leaves every
// window that has setters: Exit and the setters take turns, and what a
// setter draws never outlives its window (the sanitizer builds watch for
// freed objects and unguarded accesses).
TEST_F(Setters, RacingTheWindowsExitNeverTouchesFreedObjects)
{
    struct Worker {
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            while (!stop) {
                CallEverySetter();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }};
        ~Worker()
        {
            stop = true;
            thread.join();
        }
    };
    {
        const Worker worker;
        for (int round = 0; round < 3; round++)
            for (int icon : {1, 2, 3, 4}) {
                ASSERT_TRUE(OpenFromMenu(icon)) << icon;
                ASSERT_TRUE(Back("OPM  testV20150629")) << icon;
            }
    }
    EXPECT_TRUE(InfoLineShows("K750 Optical FCT !"));
    EXPECT_TRUE(scenario_.FindText("reported from a worker", kWhite).empty());
}

} // namespace
