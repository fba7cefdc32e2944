// Input through the whole path: records written to the simulated devices,
// the reader threads, the event thread's hit-test, the message registry
// and the handler running in the window thread.
#include "gui/event.h"
#include "gui/keypad.h"
#include "gui/message.h"
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

struct Delivery {
    int iCode;
    void *pReceiver;
    uintptr_t uiValue;
    bool operator==(const Delivery &o) const
    {
        return iCode == o.iCode && pReceiver == o.pReceiver && uiValue == o.uiValue;
    }
};

std::ostream &operator<<(std::ostream &out, const Delivery &d)
{
    return out << "{code " << d.iCode << ", to " << d.pReceiver << ", value " << std::hex << d.uiValue
               << std::dec << "}";
}

// The test window: itself full screen, a button, and a full-screen shield
// of layer 10 listed before the button, disabled at first.
struct TestWindow {
    GUIWINDOW *pWnd = nullptr;
    GUICOMPONENT Shield{};
    GUICOMPONENT Button{};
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

TestWindow *g_pTest;

uintptr_t At(unsigned x, unsigned y)
{
    return (uintptr_t{x} << 16) | y;
}

template <int Code, GUICOMPONENT TestWindow::*Receiver> int Record(void *pInArg, int, void *, int)
{
    std::lock_guard<std::mutex> lock(g_pTest->mutex);
    g_pTest->deliveries.push_back(
        {Code, &(g_pTest->*Receiver), reinterpret_cast<uintptr_t>(pInArg)});
    return 0;
}

template <int Code> int RecordForWindow(void *pInArg, int, void *, int)
{
    std::lock_guard<std::mutex> lock(g_pTest->mutex);
    g_pTest->deliveries.push_back({Code, g_pTest->pWnd, reinterpret_cast<uintptr_t>(pInArg)});
    return 0;
}

void Place(GUICOMPONENT &Comp, unsigned x0, unsigned y0, unsigned x1, unsigned y1, int iLayer,
           int iEnable)
{
    Comp.Visible.Area = GUIRECTANGLE{{x0, y0}, {x1, y1}};
    Comp.Visible.iLayer = iLayer;
    Comp.Visible.iEnable = iEnable;
}

int TestInit(void *pWndObj)
{
    auto *pWnd = static_cast<GUIWINDOW *>(pWndObj);
    Place(g_pTest->Shield, 0, 0, 799, 479, 10, 0);
    Place(g_pTest->Button, 100, 100, 299, 199, 0, 1);
    MutexLock(&pWnd->Mutex);
    AddWindowComp(GUIOBJ_WINDOW, sizeof *pWnd, pWnd, pWnd);
    AddWindowComp(GUIOBJ_PICTURE, sizeof(GUICOMPONENT), &g_pTest->Shield, pWnd);
    AddWindowComp(GUIOBJ_PICTURE, sizeof(GUICOMPONENT), &g_pTest->Button, pWnd);
    MutexUnlock(&pWnd->Mutex);
    GUIMESSAGE *pMsg = GetCurrMessage();
    MutexLock(&pMsg->Mutex);
    LoginMessageReg(GUIMSG_KEY_DOWN, pWnd, RecordForWindow<GUIMSG_KEY_DOWN>, nullptr, 0, pMsg);
    LoginMessageReg(GUIMSG_KEY_UP, pWnd, RecordForWindow<GUIMSG_KEY_UP>, nullptr, 0, pMsg);
    LoginMessageReg(GUIMSG_KNOB_CLOCK, pWnd, RecordForWindow<GUIMSG_KNOB_CLOCK>, nullptr, 0, pMsg);
    LoginMessageReg(GUIMSG_COMP_DOWN, &g_pTest->Button,
                    Record<GUIMSG_COMP_DOWN, &TestWindow::Button>, nullptr, 0, pMsg);
    LoginMessageReg(GUIMSG_COMP_UP, &g_pTest->Button, Record<GUIMSG_COMP_UP, &TestWindow::Button>,
                    nullptr, 0, pMsg);
    // The instrument's shields have no handlers; this one reports, to show
    // who the hit-test chose.
    LoginMessageReg(GUIMSG_COMP_DOWN, &g_pTest->Shield,
                    Record<GUIMSG_COMP_DOWN, &TestWindow::Shield>, nullptr, 0, pMsg);
    LoginMessageReg(GUIMSG_COMP_UP, &g_pTest->Shield, Record<GUIMSG_COMP_UP, &TestWindow::Shield>,
                    nullptr, 0, pMsg);
    MutexUnlock(&pMsg->Mutex);
    return 0;
}

int TestExit(void *pWndObj)
{
    auto *pWnd = static_cast<GUIWINDOW *>(pWndObj);
    MutexLock(&pWnd->Mutex);
    ClearWindowComp(pWnd);
    MutexUnlock(&pWnd->Mutex);
    GUIMESSAGE *pMsg = GetCurrMessage();
    MutexLock(&pMsg->Mutex);
    ClearMessageReg(pMsg);
    MutexUnlock(&pMsg->Mutex);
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
        EXPECT_TRUE(scenario_.Start(window_.pWnd));
        EXPECT_TRUE(scenario::Scenario::WaitForWindow(window_.pWnd));
    }
    bool WaitForDeliveries(size_t n)
    {
        return scenario::Scenario::WaitUntil([&] { return window_.Count() >= n; });
    }

    TestWindow window_;
    scenario::Scenario scenario_;
};

TEST_F(InputPath, KeysAndKnobGoToTheFocusedWindow)
{
    scenario_.Key(GUIKEY_F2);
    scenario_.Knob(true);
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
    scenario_.Release();
    ASSERT_TRUE(WaitForDeliveries(2));
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, &window_.Button, At(150, 120)},
                                     {GUIMSG_COMP_UP, &window_.Button, At(150, 120)}}));
}

TEST_F(InputPath, TwoFingersReachNoComponentAndInputGoesOn)
{
    scenario_.touch().TwoFingers(120, 120, 200, 150);
    scenario_.Tap(150, 120);
    ASSERT_TRUE(WaitForDeliveries(2));
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, &window_.Button, At(150, 120)},
                                     {GUIMSG_COMP_UP, &window_.Button, At(150, 120)}}));
}

TEST_F(InputPath, ShieldTakesTouchesUntilDisabled)
{
    MutexLock(&window_.pWnd->Mutex);
    window_.Shield.Visible.iEnable = 1;
    MutexUnlock(&window_.pWnd->Mutex);
    scenario_.Tap(150, 120);
    ASSERT_TRUE(WaitForDeliveries(2));

    MutexLock(&window_.pWnd->Mutex);
    window_.Shield.Visible.iEnable = 0;
    MutexUnlock(&window_.pWnd->Mutex);
    scenario_.Tap(150, 120);
    ASSERT_TRUE(WaitForDeliveries(4));
    const uintptr_t uiPoint = At(150, 120);
    EXPECT_EQ(window_.Deliveries(),
              (std::vector<Delivery>{{GUIMSG_COMP_DOWN, &window_.Shield, uiPoint},
                                     {GUIMSG_COMP_UP, &window_.Shield, uiPoint},
                                     {GUIMSG_COMP_DOWN, &window_.Button, uiPoint},
                                     {GUIMSG_COMP_UP, &window_.Button, uiPoint}}))
        << "the button reacts only once the shield is off";
}

} // namespace
