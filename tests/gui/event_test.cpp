// Hit-testing against the current window's components and the event pass
// that turns events into window messages.
#include "gui/event.h"
#include "gui/message.h"
#include "gui/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

int Nothing(void *)
{
    return 0;
}
void *NoThread(void *)
{
    return nullptr;
}

// Builds an enabled component whose x1 and y1 are the last pixels inside, so 100 to 199 is 100
// pixels wide. All other fields start at zero.
GUICOMPONENT Component(unsigned x0, unsigned y0, unsigned x1, unsigned y1, int iLayer = 0,
                       int iFocus = 0)
{
    GUICOMPONENT Comp{};
    Comp.Visible.Area = GUIRECTANGLE{{x0, y0}, {x1, y1}};
    Comp.Visible.iEnable = 1;
    Comp.Visible.iFocus = iFocus;
    Comp.Visible.iLayer = iLayer;
    return Comp;
}

class HitTest : public ::testing::Test
{
  protected:
    HitTest()
    {
        InitCurrWindow();
        pWnd_ = CreateWindow(0, 0, 800, 480, Nothing, Nothing, Nothing, nullptr, nullptr);
        pWnd_->Visible.iFocus = 1; // as after painting
        // The window is listed as its own first component, which makes it the receiver when no
        // picture covers a point.
        Add(reinterpret_cast<GUICOMPONENT *>(pWnd_));
        SetCurrWindow(pWnd_);
    }
    ~HitTest() override
    {
        // The window stops being the current one before it is destroyed, so the current window
        // never points to freed memory.
        ResetCurrWindow();
        ClearWindowComp(pWnd_);
        DestroyWindow(&pWnd_);
    }
    // Fatal assertions need a function returning void and cannot stand in a constructor, hence
    // this helper.
    void Add(GUICOMPONENT *pComp)
    {
        ASSERT_EQ(AddWindowComp(GUIOBJ_PICTURE, sizeof *pComp, pComp, pWnd_), 0);
    }
    void *Receiver(unsigned int uiCode, unsigned int uiValue)
    {
        // The leading 1 is the event type, the same one the device readers post.
        GUIEVENT_ITEM Event{1, uiCode, uiValue};
        return MatchEventObject(&Event);
    }
    // A touch value holds x in the upper 16 bits and y in the lower 16.
    void *Touch(unsigned x, unsigned y) { return Receiver(GUIEVENT_TOUCH_DOWN, (x << 16) | y); }

    GUIWINDOW *pWnd_;
};

TEST_F(HitTest, KeysGoToTheFocusedWindowAndTouchesToTheInnermostPicture)
{
    GUICOMPONENT Button = Component(100, 100, 199, 149);
    GUICOMPONENT Icon = Component(120, 110, 139, 129); // inside the button, listed later
    Add(&Button);
    Add(&Icon);
    EXPECT_EQ(Receiver(GUIEVENT_KEY_DOWN, 13), pWnd_);
    EXPECT_EQ(Receiver(GUIEVENT_KNOB_ANTI, 1), pWnd_);
    EXPECT_EQ(Touch(10, 10), pWnd_) << "covered only by the window";
    EXPECT_EQ(Touch(100, 149), &Button) << "both corners are inside";
    EXPECT_EQ(Touch(130, 120), &Icon);
    EXPECT_EQ(Receiver(GUIEVENT_TOUCH_UP, (130u << 16) | 120u), &Icon);
    // 4096 + 130 is 0x1082; its low 12 bits are 0x082, which is 130 again, so the icon is hit.
    EXPECT_EQ(Touch(4096 + 130, 120), &Icon) << "only 12 bits of x take part";
    // The point lies on the icon, yet a move gets no receiver: the event code decides before the
    // position matters.
    EXPECT_EQ(Receiver(GUIEVENT_TOUCH_MOVE, (130u << 16) | 120u), nullptr);
    EXPECT_EQ(Receiver(GUIEVENT_TOUCH_PINCH, 0), nullptr);
}

TEST_F(HitTest, LayersAndOverlaps)
{
    GUICOMPONENT Shield = Component(0, 0, 799, 479, 10);
    GUICOMPONENT First = Component(100, 100, 199, 199);
    GUICOMPONENT Twin = Component(100, 100, 199, 199);
    GUICOMPONENT Overlap = Component(150, 150, 249, 249);
    Add(&Shield);
    Add(&First);
    Add(&Twin);
    Add(&Overlap);
    EXPECT_EQ(Touch(120, 120), &Shield) << "a higher layer wins whatever the areas";
    Shield.Visible.iEnable = 0;
    EXPECT_EQ(Touch(120, 120), &Twin) << "identical areas: the later one";
    // The point is in First, Twin and Overlap. Twin replaces First because their areas are equal,
    // but Overlap only crosses Twin and so does not replace it.
    EXPECT_EQ(Touch(160, 160), &Twin) << "neither contains the other: the earlier one";
    // First and Twin end at 199, so only Overlap and the window cover this point, and Overlap is
    // the inner one.
    EXPECT_EQ(Touch(240, 240), &Overlap);
    EXPECT_EQ(Receiver(GUIEVENT_KEY_UP, 2), pWnd_) << "pictures are never focused";
    // With the shield already off, the window was the last enabled component at this point.
    pWnd_->Visible.iEnable = 0;
    EXPECT_EQ(Touch(10, 10), nullptr);
}

TEST_F(HitTest, NoCurrentWindowNoReceiver)
{
    // The destructor resets the current window a second time, so a repeated reset has to be
    // harmless.
    ResetCurrWindow();
    EXPECT_EQ(Receiver(GUIEVENT_KEY_DOWN, 13), nullptr);
    EXPECT_EQ(MatchEventObject(nullptr), nullptr);
}

TEST_F(HitTest, EventWithoutReceiverEndsThePass)
{
    GUIMESSAGE *pMsgObj = CreateMessage(1000, 1000);
    SetCurrMessage(pMsgObj);
    GUIEVENT *pEventObj = CreateEvent(1000, NoThread);
    PostEvent(GUIEVENT_KEY_DOWN, 2, pEventObj);
    PostEvent(GUIEVENT_TOUCH_MOVE, (10u << 16) | 10u, pEventObj);
    PostEvent(GUIEVENT_KEY_UP, 2, pEventObj);

    // One pass handles events until one fails: the key down becomes a message, the move is taken
    // out and ends the pass, and the key up stays queued.
    EXPECT_EQ(EventPacketFunc(pEventObj), -3) << "the move has no receiver";
    EXPECT_EQ(pEventObj->pEventQueue->iCount, 1) << "the key behind it waits";
    // The second pass delivers the key up and then returns -1 on the empty queue.
    EXPECT_EQ(EventPacketFunc(pEventObj), -1);
    std::vector<int> codes;
    while (GUIMESSAGE_ITEM *pMsg = ReadMessageQueue(pMsgObj)) {
        EXPECT_EQ(pMsg->iMsgType, GUIMSG_TYPE_WINDOW);
        EXPECT_EQ(pMsg->pRecvObj, pWnd_);
        EXPECT_EQ(pMsg->uiMsgValue, 2u);
        codes.push_back(pMsg->iMsgCode);
        // A message read from the queue belongs to the reader, who must free it.
        free(pMsg);
    }
    EXPECT_EQ(codes, (std::vector<int>{GUIMSG_KEY_DOWN, GUIMSG_KEY_UP}));
    DestroyEvent(&pEventObj);
    DestroyMessage(&pMsgObj);
}

} // namespace
