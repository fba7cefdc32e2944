/*
 * Gives the application's windows their common machinery, from the look of a pressed button to the
 * move from one window to the next. Navigation runs on messages: the new window is created first,
 * then an exit for the old one and a call for the new one are posted. The drawing helpers hold the
 * drawing lock for a whole redraw, and as some of them call one another, that lock must let its
 * holder take it again. Component and handler registration stops at the first failure and passes
 * its code back.
 */
#include "app/shell/window_pattern.h"

#include "gui/draw.h"
#include "gui/drawing_lock.h"
#include "gui/font.h"
#include "gui/pen.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

// The window travels as an integer in the message parameter. Only the call of a new window goes to
// the scheduler; exit and loop messages are addressed to the window itself.
int PostToScheduler(int iMsgCode, GUIWINDOW *pWndObj)
{
    PostMessage(GUIMSG_TYPE_SCHEDULER, iMsgCode, reinterpret_cast<uintptr_t>(pWndObj), nullptr,
                GetCurrMessage());
    return 0;
}

int PostToWindow(int iMsgCode, GUIWINDOW *pWndObj)
{
    PostMessage(GUIMSG_TYPE_WINDOW, iMsgCode, reinterpret_cast<uintptr_t>(pWndObj), nullptr,
                GetCurrMessage());
    return 0;
}

constexpr unsigned int kPressedButtonText = 0x3C3028;
constexpr unsigned int kPressedIconText = 0xF8A800;
constexpr unsigned int kNoBackground = 0xFFFFFFFF;

// Holds just the address of the caller's table, read afresh by each NavigateHome; being atomic, it
// needs no mutex.
std::atomic<const WINDOWFUNCS *> pHomeWindow{nullptr};

} // namespace

int SendMsg_CallWindow(GUIWINDOW *pWndObj)
{
    return PostToScheduler(GUIMSG_CALL_WINDOW, pWndObj);
}
int SendMsg_ExitWindow(GUIWINDOW *pWndObj)
{
    return PostToWindow(GUIMSG_EXIT_WINDOW, pWndObj);
}
int SendMsg_EnableLoop(GUIWINDOW *pWndObj)
{
    return PostToWindow(GUIMSG_ENABLE_LOOP, pWndObj);
}
int SendMsg_DisableLoop(GUIWINDOW *pWndObj)
{
    return PostToWindow(GUIMSG_DISABLE_LOOP, pWndObj);
}

// The label lies on the picture, so it is drawn second, and the lock keeps other drawing from
// coming between the two.
int ShowBtn_FuncDown(GUIPICTURE *pBtnFx, GUILABEL *pLblFx)
{
    GUIDrawingLock lock;
    SetPictureBitmap("/app/fct/bitmap/btn_active.bmp", pBtnFx);
    DisplayPicture(pBtnFx);
    DisplayLabelInColour(pLblFx, kPressedButtonText);
    return 0;
}

int ShowBtn_FuncUp(GUIPICTURE *pBtnFx, GUILABEL *pLblFx)
{
    GUIDrawingLock lock;
    SetPictureBitmap("/app/fct/bitmap/btn_enable.bmp", pBtnFx);
    DisplayPicture(pBtnFx);
    DisplayLabel(pLblFx);
    return 0;
}

int ShowIcon_Down(GUIPICTURE *pIcon, GUILABEL *pLabel, const char *strPressedBitmap)
{
    GUIDrawingLock lock;
    SetPictureBitmap(strPressedBitmap, pIcon);
    DisplayPicture(pIcon);
    DisplayLabelInColour(pLabel, kPressedIconText);
    return 0;
}

int ShowIcon_Up(GUIPICTURE *pIcon, GUILABEL *pLabel, const char *strBitmap)
{
    GUIDrawingLock lock;
    SetPictureBitmap(strBitmap, pIcon);
    DisplayPicture(pIcon);
    DisplayLabel(pLabel);
    return 0;
}

// Recolours the current font for a single draw. The lock spans the change, the draw and the
// restore, so no other thread drawing under it picks up the temporary colour. Without a current
// font nothing is drawn.
int DisplayLabelInColour(GUILABEL *pLabel, unsigned int uiColour)
{
    GUIDrawingLock lock;
    GUIFONT *pFont = GetCurrFont();
    if (pFont == nullptr)
        return -1;
    const unsigned int uiOldFg = pFont->uiFgColor;
    SetFontColor(uiColour, kNoBackground, pFont);
    const int iResult = DisplayLabel(pLabel);
    SetFontColor(uiOldFg, kNoBackground, pFont);
    return iResult;
}

int UpdateLabelRes(GUICHAR *pTargetStr, GUILABEL *pTargetLbl, GUIPICTURE *pBackGround)
{
    if (pTargetStr == nullptr || pTargetLbl == nullptr)
        return -1;
    GUIDrawingLock lock;
    if (pBackGround != nullptr) {
        DisplayPicture(pBackGround);
    } else if (GUIPEN *pPen = GetCurrPen()) {
        // The block is drawn in the current pen's colour, so that colour is borrowed for black and
        // then put back for later drawing.
        const unsigned int uiOldColor = pPen->uiPenColor;
        pPen->uiPenColor = 0x000000;
        const GUIRECTANGLE &Area = pTargetLbl->Visible.Area;
        DrawBlock(Area.Start.x, Area.Start.y, Area.End.x, Area.End.y);
        pPen->uiPenColor = uiOldColor;
    }
    // Tested only after the background is redrawn, so that a disabled label's old text is still
    // covered.
    if (pTargetLbl->Visible.iEnable == 0)
        return -2;
    SetLabelText(pTargetStr, pTargetLbl);
    DisplayLabel(pTargetLbl);
    return 0;
}

int NavigateToWindow(GUIWINDOW *pFrom, WNDFUNC fnInit, WNDFUNC fnExit, WNDFUNC fnPaint,
                     WNDFUNC fnLoop)
{
    // Created before anything is posted: if this fails, no exit message is under way and pFrom
    // carries on.
    GUIWINDOW *pTo = CreateWindow(0, 0, 800, 480, fnInit, fnExit, fnPaint, fnLoop, nullptr);
    if (pTo == nullptr) {
        fprintf(stderr, "cannot create the next window; staying on this one\n");
        return -1;
    }
    SendMsg_ExitWindow(pFrom);
    SendMsg_CallWindow(pTo);
    return 0;
}

void SetHomeWindow(const WINDOWFUNCS *pHome)
{
    pHomeWindow.store(pHome);
}

int NavigateHome(GUIWINDOW *pFrom)
{
    const WINDOWFUNCS *pHome = pHomeWindow.load();
    if (pHome == nullptr) {
        fprintf(stderr, "no home window to return to; staying on this one\n");
        return -1;
    }
    return NavigateToWindow(pFrom, pHome->fnInit, pHome->fnExit, pHome->fnPaint, pHome->fnLoop);
}

int AddWindowComponents(GUIWINDOW *pWndObj, std::initializer_list<GUIPICTURE *> Pictures)
{
    if (pWndObj == nullptr)
        return -1;
    MutexLock(&pWndObj->Mutex);
    int iResult = AddWindowComp(GUIOBJ_WINDOW, sizeof(GUIWINDOW), pWndObj, pWndObj);
    // If the second picture fails, the third is passed over and the second's code is returned;
    // what was added before stays in the list.
    for (GUIPICTURE *pPicture : Pictures) {
        if (pPicture != nullptr && iResult == 0)
            iResult = AddWindowComp(GUIOBJ_PICTURE, sizeof(GUIPICTURE), pPicture, pWndObj);
    }
    MutexUnlock(&pWndObj->Mutex);
    return iResult;
}

int LoginHandlers(std::initializer_list<GUIHANDLER> Handlers)
{
    GUIMESSAGE *pMsgObj = GetCurrMessage();
    if (pMsgObj == nullptr)
        return -1;
    int iResult = 0;
    MutexLock(&pMsgObj->Mutex);
    for (const GUIHANDLER &Handler : Handlers) {
        if (iResult == 0)
            iResult = LoginMessageReg(Handler.iMsgCode, Handler.pRecvObj, Handler.fnMsgFunc,
                                      nullptr, 0, pMsgObj);
    }
    MutexUnlock(&pMsgObj->Mutex);
    return iResult;
}

int ReleaseWindowComponents(GUIWINDOW *pWndObj)
{
    GUIMESSAGE *pMsgObj = GetCurrMessage();
    if (pWndObj == nullptr || pMsgObj == nullptr)
        return -1;
    // The two mutexes are taken one after the other, never nested, so no order between them has to
    // be kept here.
    MutexLock(&pMsgObj->Mutex);
    ClearMessageReg(pMsgObj);
    MutexUnlock(&pMsgObj->Mutex);
    MutexLock(&pWndObj->Mutex);
    const int iResult = ClearWindowComp(pWndObj);
    MutexUnlock(&pWndObj->Mutex);
    return iResult;
}

void DestroyPictures(std::initializer_list<GUIPICTURE **> Pictures)
{
    for (GUIPICTURE **ppPicture : Pictures)
        DestroyPicture(ppPicture);
}

void DestroyLabels(std::initializer_list<GUILABEL **> Labels)
{
    for (GUILABEL **ppLabel : Labels)
        DestroyLabel(ppLabel);
}

void FreeStrings(std::initializer_list<GUICHAR **> Strings)
{
    for (GUICHAR **ppString : Strings) {
        // free accepts NULL, so a string that was never made passes through, and the reset below
        // lets a second call do no harm.
        free(*ppString);
        *ppString = nullptr;
    }
}
