/*
 * Exercises the window record and the current-window slot by direct calls, with no scheduler or
 * window thread running. The record tests take a window from creation through changes to its
 * component list to destruction, and tell the refusals apart by their return codes. The slot test
 * initialises the slot first and empties it before it destroys the window.
 */
#include "gui/window.h"

#include <gtest/gtest.h>

namespace
{

int Nothing(void *)
{
    return 0;
}

TEST(WindowRecord, CreationChecksItsArguments)
{
    // Each of these calls spoils one argument: no paint callback, zero width, zero height. A null
    // loop callback is no error, as the next creation shows.
    EXPECT_EQ(CreateWindow(0, 0, 800, 480, Nothing, Nothing, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindow(0, 0, 0, 480, Nothing, Nothing, Nothing, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindow(0, 0, 800, 0, Nothing, Nothing, Nothing, nullptr, nullptr), nullptr);

    GUIWINDOW *pWnd = CreateWindow(10, 20, 800, 480, Nothing, Nothing, Nothing, nullptr, nullptr);
    ASSERT_NE(pWnd, nullptr);
    EXPECT_EQ(pWnd->Visible.Area.Start.x, 10u);
    EXPECT_EQ(pWnd->Visible.Area.Start.y, 20u);
    // End is the last pixel inside the window: 10 + 800 - 1 = 809 and 20 + 480 - 1 = 499.
    EXPECT_EQ(pWnd->Visible.Area.End.x, 809u);
    EXPECT_EQ(pWnd->Visible.Area.End.y, 499u);
    EXPECT_EQ(pWnd->Visible.iEnable, 1);
    EXPECT_EQ(pWnd->Visible.iFocus, 0);
    EXPECT_EQ(pWnd->thdWndTid, GUI_NO_THREAD);
    EXPECT_EQ(pWnd->pWndComps->iLimit, 1000);

    // Takes two corners, not a size: an end x of 4 left of start 5 is refused, while equal corners
    // make a valid one-pixel area.
    EXPECT_EQ(SetWindowArea(5, 5, 4, 10, pWnd), -1);
    EXPECT_EQ(SetWindowArea(5, 5, 5, 5, pWnd), 0);
    EXPECT_EQ(pWnd->Visible.Area.End.x, 5u);
    EXPECT_EQ(SetWindowFont(nullptr, pWnd), -1);
    EXPECT_EQ(DestroyWindow(&pWnd), 0);
    EXPECT_EQ(pWnd, nullptr);
    // The first destruction cleared pWnd, so this call passes a null window (-2), which differs
    // from a null address (-1).
    EXPECT_EQ(DestroyWindow(&pWnd), -2);
    EXPECT_EQ(DestroyWindow(nullptr), -1);
}

TEST(WindowRecord, ComponentsMustBeClearedBeforeDestruction)
{
    GUIWINDOW *pWnd = CreateWindow(0, 0, 800, 480, Nothing, Nothing, Nothing, nullptr, nullptr);
    GUICOMPONENT First{}, Second{}, Absent{};
    EXPECT_EQ(DelWindowComp(&First, pWnd), -2) << "empty list";
    ASSERT_EQ(AddWindowComp(GUIOBJ_PICTURE, sizeof First, &First, pWnd), 0);
    ASSERT_EQ(AddWindowComp(GUIOBJ_WINDOW, sizeof Second, &Second, pWnd), 0);
    // The cast relies on the list link being at the start of GUIOBJ. The head is still First after
    // Second was added, so new components go to the tail.
    auto *pNode = reinterpret_cast<GUIOBJ *>(pWnd->pWndComps->pHead);
    EXPECT_EQ(pNode->iType, GUIOBJ_PICTURE);
    EXPECT_EQ(pNode->iLength, static_cast<int>(sizeof First));
    EXPECT_EQ(pNode->pObj, &First);
    EXPECT_EQ(AddWindowComp(0, 0, nullptr, pWnd), -1);

    EXPECT_EQ(DestroyWindow(&pWnd), -4);
    ASSERT_NE(pWnd, nullptr) << "nothing freed";
    // A component missing from a filled list gives -4, where the empty list above gave -2.
    EXPECT_EQ(DelWindowComp(&Absent, pWnd), -4);
    EXPECT_EQ(DelWindowComp(&First, pWnd), 0);
    EXPECT_EQ(pWnd->pWndComps->iCount, 1);
    EXPECT_EQ(ClearWindowComp(pWnd), 0);
    EXPECT_EQ(pWnd->pWndComps->iCount, 0);
    EXPECT_EQ(DestroyWindow(&pWnd), 0);
}

TEST(CurrentWindow, SetGetAndHold)
{
    ASSERT_EQ(InitCurrWindow(), 0);
    EXPECT_EQ(GetCurrWindow(), nullptr);
    GUIWINDOW *pWnd = CreateWindow(0, 0, 800, 480, Nothing, Nothing, Nothing, nullptr, nullptr);
    EXPECT_EQ(SetCurrWindow(pWnd), 0);
    EXPECT_EQ(SetCurrWindow(nullptr), -1);
    EXPECT_EQ(GetCurrWindow(), pWnd) << "a NULL window changes nothing";
    EXPECT_EQ(HoldCurrWindow(), pWnd);
    EXPECT_EQ(UnlockCurrWindow(), 0);
    // SetCurrWindow refuses NULL, so the slot is emptied this way, before the window it points to
    // is destroyed.
    ResetCurrWindow();
    EXPECT_EQ(GetCurrWindow(), nullptr);
    DestroyWindow(&pWnd);
}

} // namespace
