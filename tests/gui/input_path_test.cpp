// Input through the whole path: records written to the simulated devices,
// the reader threads, the event thread's hit-test, the message registry
// and the handler running in the window thread.
#include "app/shell/window_pattern.h"
#include "gui/keypad.h"
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

// One handler call: which message code arrived, for which receiver and with which value. Tests
// compare whole lists of these, so order and surplus calls count too.
struct Delivery {
    int iCode;
    void *pReceiver;
    uintptr_t uiValue;
    bool operator==(const Delivery &o) const
    {
        return iCode == o.iCode && pReceiver == o.pReceiver && uiValue == o.uiValue;
    }
};

// Lets a failed comparison print readable deliveries instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Delivery &d)
{
    return out << "{code " << d.iCode << ", to " << d.pReceiver << ", value " << std::hex
               << d.uiValue << std::dec << "}";
}

// The test window: itself full screen, a button, and a full-screen shield
// picture without bitmap, of layer 10, listed before the button and
// disabled at first.
struct TestWindow {
    GUIWINDOW *pWnd = nullptr;
    GUIPICTURE *pShield = nullptr;
    GUIPICTURE *pButton = nullptr;
    // Handlers append in the window thread while the test thread reads, so both sides hold this
    // mutex, and Deliveries returns a copy that stays valid after unlocking.
    std::mutex mutex;
    std::vector<Delivery> deliveries;

    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries.size();
    }
};

// Handlers and the window's init and exit functions get no pointer to the test, so they reach it
// through this global.
TestWindow *g_pTest;

uintptr_t At(unsigned x, unsigned y)
{
    return (uintptr_t{x} << 16) | y;
}

// A handler is not told its receiver, so the receiver is fixed at compile time as a pointer to
// member. It is resolved at each call, because the pictures do not exist until TestInit has run.
// The value arrives in pInArg itself, not behind it.
template <int Code, GUIPICTURE *TestWindow::*Receiver> int Record(void *pInArg, int, void *, int)
{
    std::lock_guard<std::mutex> lock(g_pTest->mutex);
    g_pTest->deliveries.push_back({Code, g_pTest->*Receiver, reinterpret_cast<uintptr_t>(pInArg)});
    return 0;
}

// Needed beside Record because pWnd is a GUIWINDOW pointer, which the picture member pointer
// cannot name.
template <int Code> int RecordForWindow(void *pInArg, int, void *, int)
{
    std::lock_guard<std::mutex> lock(g_pTest->mutex);
    g_pTest->deliveries.push_back({Code, g_pTest->pWnd, reinterpret_cast<uintptr_t>(pInArg)});
    return 0;
}

int TestInit(void *pWndObj)
{
    TestWindow &w = *g_pTest;
    w.pShield = CreatePicture(0, 0, 800, 480, nullptr);
    // The last two numbers are width and height: the button covers x 100 to 299 and y 100 to 199,
    // so (150, 120) hits it and (600, 400) does not.
    w.pButton = CreatePicture(100, 100, 200, 100, nullptr);
    w.pShield->Visible.iLayer = 10;
    SetPictureEnable(0, w.pShield);
    AddWindowComponents(static_cast<GUIWINDOW *>(pWndObj), {w.pShield, w.pButton});
    // The instrument's shields have no handlers; this one reports, to show
    // who the hit-test chose.
    LoginHandlers({{GUIMSG_KEY_DOWN, pWndObj, RecordForWindow<GUIMSG_KEY_DOWN>},
                   {GUIMSG_KEY_UP, pWndObj, RecordForWindow<GUIMSG_KEY_UP>},
                   {GUIMSG_KNOB_CLOCK, pWndObj, RecordForWindow<GUIMSG_KNOB_CLOCK>},
                   {GUIMSG_COMP_DOWN, w.pButton, Record<GUIMSG_COMP_DOWN, &TestWindow::pButton>},
                   {GUIMSG_COMP_UP, w.pButton, Record<GUIMSG_COMP_UP, &TestWindow::pButton>},
                   {GUIMSG_COMP_DOWN, w.pShield, Record<GUIMSG_COMP_DOWN, &TestWindow::pShield>},
                   {GUIMSG_COMP_UP, w.pShield, Record<GUIMSG_COMP_UP, &TestWindow::pShield>}});
    return 0;
}

int TestExit(void *pWndObj)
{
    // The pictures leave the window before they are destroyed, so the window never lists freed
    // components.
    ReleaseWindowComponents(static_cast<GUIWINDOW *>(pWndObj));
    DestroyPicture(&g_pTest->pShield);
    DestroyPicture(&g_pTest->pButton);
    return 0;
}

int Nothing(void *)
{
    return 0;
}

class InputPath : public ::testing::Test
{
  protected:
    InputPath() : scenario_(5.0)
    {
        g_pTest = &window_;
        window_.pWnd = CreateWindow(0, 0, 800, 480, TestInit, TestExit, Nothing, nullptr, nullptr);
        // g_pTest and pWnd are set before the start, since TestInit and the handlers read them
        // from then on.
        EXPECT_TRUE(scenario_.Start(window_.pWnd));
        EXPECT_TRUE(scenario::Scenario::WaitForWindow(window_.pWnd));
    }
    bool WaitForDeliveries(size_t n)
    {
        // Waits for at least n deliveries; the comparison of the whole list afterwards also
        // catches surplus ones that have arrived by then.
        return scenario::WaitUntil([&] { return window_.Count() >= n; });
    }

    // Declared before scenario_ and so destroyed after it: the mutex and the list still exist
    // while the scenario is torn down.
    TestWindow window_;
    scenario::Scenario scenario_;
};

TEST_F(InputPath, KeysAndKnobGoToTheFocusedWindow)
{
    scenario_.Key(GUIKEY_F2);
    scenario_.Knob(true);
    // The key gives two deliveries, down and up, and the knob step gives one.
    ASSERT_TRUE(WaitForDeliveries(3));
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_KEY_DOWN, window_.pWnd, GUIKEY_F2},
                                     {GUIMSG_KEY_UP, window_.pWnd, GUIKEY_F2},
                                     {GUIMSG_KNOB_CLOCK, window_.pWnd, 1}}));
}

TEST_F(InputPath, ReleaseElsewhereReachesThePressedButtonWithThePressPosition)
{
    scenario_.Press(150, 120);
    scenario_.Move(400, 300);
    scenario_.Move(600, 400);
    // The finger is at (600, 400), outside the button. The release still finds the button because
    // the reader posts it with the press position.
    scenario_.Release();
    ASSERT_TRUE(WaitForDeliveries(2));
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, window_.pButton, At(150, 120)},
                                     {GUIMSG_COMP_UP, window_.pButton, At(150, 120)}}));
}

TEST_F(InputPath, TwoFingersReachNoComponentAndInputGoesOn)
{
    // Both fingers lie on the button, so nothing is delivered because of the pinch event itself,
    // not because of a miss. The tap then shows that the event thread carries on after an event
    // without receiver.
    scenario_.touch().TwoFingers(120, 120, 200, 150);
    scenario_.Tap(150, 120);
    ASSERT_TRUE(WaitForDeliveries(2));
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, window_.pButton, At(150, 120)},
                                     {GUIMSG_COMP_UP, window_.pButton, At(150, 120)}}));
}

TEST_F(InputPath, ShieldTakesTouchesUntilDisabled)
{
    // The window is live, with other threads working on its components, so the flag is changed
    // under the window's mutex.
    MutexLock(&window_.pWnd->Mutex);
    SetPictureEnable(1, window_.pShield);
    MutexUnlock(&window_.pWnd->Mutex);
    scenario_.Tap(150, 120);
    // The first tap must be fully delivered before the shield is disabled; otherwise its hit-test
    // could run late and choose the button.
    ASSERT_TRUE(WaitForDeliveries(2));

    MutexLock(&window_.pWnd->Mutex);
    SetPictureEnable(0, window_.pShield);
    MutexUnlock(&window_.pWnd->Mutex);
    scenario_.Tap(150, 120);
    // The count runs on from the first tap: two deliveries for the shield and two for the button.
    ASSERT_TRUE(WaitForDeliveries(4));
    const uintptr_t uiPoint = At(150, 120);
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, window_.pShield, uiPoint},
                                     {GUIMSG_COMP_UP, window_.pShield, uiPoint},
                                     {GUIMSG_COMP_DOWN, window_.pButton, uiPoint},
                                     {GUIMSG_COMP_UP, window_.pButton, uiPoint}}))
        << "the button reacts only once the shield is off";
}

} // namespace
