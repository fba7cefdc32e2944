/*
 * Creates and destroys window records, edits their component lists and keeps the pointer to the
 * current window. A window owns its list and the nodes in it, while the components themselves stay
 * the caller's and are never freed here. The current pointer has its own mutex, separate from the
 * one in each window. GetCurrWindow returns a mere snapshot; a caller that needs the window to
 * stay current uses HoldCurrWindow and then UnlockCurrWindow.
 */
#include "gui/window.h"

#include "gui/resource.h"

#include <cstdlib>

namespace
{

GUIMUTEX mutexWndLock = PTHREAD_MUTEX_INITIALIZER;
GUIWINDOW *pCurrWindow = nullptr;

// Components are matched by address, not by content.
bool IsComponent(void *pObj, const void *pComp)
{
    return pObj == pComp;
}

} // namespace

GUIWINDOW *CreateWindow(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiWndWidth,
                        unsigned int uiWndHeight, WNDFUNC fnWndInit, WNDFUNC fnWndExit,
                        WNDFUNC fnWndPaint, WNDFUNC fnWndLoop, THREADFUNC fnWndThread)
{
    if (fnWndInit == nullptr || fnWndExit == nullptr || fnWndPaint == nullptr || uiWndWidth == 0 ||
        uiWndHeight == 0)
        return nullptr;
    auto *pWndObj = static_cast<GUIWINDOW *>(calloc(1, sizeof(GUIWINDOW)));
    if (pWndObj == nullptr)
        return nullptr;
    pWndObj->pWndComps = CreateList(1000);
    if (pWndObj->pWndComps == nullptr || InitMutex(&pWndObj->Mutex) != 0) {
        free(pWndObj->pWndComps);
        free(pWndObj);
        return nullptr;
    }
    pWndObj->Visible.Area.Start = GUIPOINT{uiPlaceX, uiPlaceY};
    // The end corner is inclusive: x 10 with width 100 ends at 109. A size of 0 would put the end
    // before the start, hence the refusal above.
    pWndObj->Visible.Area.End = GUIPOINT{uiPlaceX + uiWndWidth - 1, uiPlaceY + uiWndHeight - 1};
    pWndObj->Visible.iEnable = 1;
    pWndObj->fnWndInit = fnWndInit;
    pWndObj->fnWndExit = fnWndExit;
    pWndObj->fnWndPaint = fnWndPaint;
    pWndObj->fnWndLoop = fnWndLoop;
    pWndObj->fnWndThread = fnWndThread;
    // The zero left by calloc is not the "not started" marker, so it has to be set.
    pWndObj->thdWndTid = GUI_NO_THREAD;
    return pWndObj;
}

int DestroyWindow(GUIWINDOW **ppWndObj)
{
    if (ppWndObj == nullptr)
        return -1;
    GUIWINDOW *pWndObj = *ppWndObj;
    if (pWndObj == nullptr)
        return -2;
    // A window that still has components is refused and left intact; ClearWindowComp has to empty
    // it first.
    if (pWndObj->pWndComps != nullptr && !ListEmpty(pWndObj->pWndComps))
        return -4;
    DestroyList(pWndObj->pWndComps);
    pthread_mutex_destroy(&pWndObj->Mutex);
    free(pWndObj);
    *ppWndObj = nullptr;
    return 0;
}

int SetWindowArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                  unsigned int uiEndY, GUIWINDOW *pWndObj)
{
    if (pWndObj == nullptr || uiEndX < uiStartX || uiEndY < uiStartY)
        return -1;
    pWndObj->Visible.Area.Start = GUIPOINT{uiStartX, uiStartY};
    pWndObj->Visible.Area.End = GUIPOINT{uiEndX, uiEndY};
    return 0;
}

int SetWindowBrush(GUIBRUSH *pBrush, GUIWINDOW *pWndObj)
{
    return StoreBorrowed(pBrush, pWndObj, &GUIWINDOW::pWndBrush);
}

int SetWindowPen(GUIPEN *pPen, GUIWINDOW *pWndObj)
{
    return StoreBorrowed(pPen, pWndObj, &GUIWINDOW::pWndPen);
}

int SetWindowFont(GUIFONT *pFont, GUIWINDOW *pWndObj)
{
    return StoreBorrowed(pFont, pWndObj, &GUIWINDOW::pWndFont);
}

int AddWindowComp(int iCompTyp, int iCompLen, void *pWndComp, GUIWINDOW *pWndObj)
{
    if (pWndComp == nullptr || pWndObj == nullptr)
        return -1;
    if (pWndObj->pWndComps == nullptr || ListFull(pWndObj->pWndComps))
        return -2;
    GUIOBJ *pNode = CreateListNode(pWndComp);
    if (pNode == nullptr)
        return -3;
    pNode->iType = iCompTyp;
    pNode->iLength = iCompLen;
    if (ListAdd(&pNode->List, pWndObj->pWndComps) != 0) {
        // Only the node is released; the component still belongs to the caller.
        free(pNode);
        return -4;
    }
    return 0;
}

int DelWindowComp(void *pWndComp, GUIWINDOW *pWndObj)
{
    if (pWndComp == nullptr || pWndObj == nullptr)
        return -1;
    if (pWndObj->pWndComps == nullptr || ListEmpty(pWndObj->pWndComps))
        return -2;
    GUIOBJ *pNode = ListFindObject(pWndObj->pWndComps, IsComponent, pWndComp);
    if (pNode == nullptr)
        return -4;
    // Unlinked before it is freed. If the list refuses, the node stays in it and must not be
    // freed.
    if (ListDel(&pNode->List, pWndObj->pWndComps) != 0)
        return -3;
    free(pNode);
    return 0;
}

int ClearWindowComp(GUIWINDOW *pWndObj)
{
    if (pWndObj == nullptr)
        return -1;
    if (pWndObj->pWndComps == nullptr)
        return -2;
    // The head is read afresh each round because ListDel moves it on. Freeing the item releases
    // the whole node only as long as List sits at the very start of GUIOBJ.
    while (pWndObj->pWndComps->pHead != nullptr) {
        GUILIST_ITEM *pItem = pWndObj->pWndComps->pHead;
        if (ListDel(pItem, pWndObj->pWndComps) != 0)
            return -3;
        free(pItem);
    }
    return 0;
}

// The lock is made statically, so it exists before any thread can take it:
// start-up starts the scheduler before it gets here.
int InitCurrWindow()
{
    ResetCurrWindow();
    return 0;
}

int SetCurrWindow(GUIWINDOW *pWndObj)
{
    // Null is refused, so clearing the current window is left to ResetCurrWindow.
    if (pWndObj == nullptr)
        return -1;
    MutexLock(&mutexWndLock);
    pCurrWindow = pWndObj;
    MutexUnlock(&mutexWndLock);
    return 0;
}

GUIWINDOW *GetCurrWindow()
{
    MutexLock(&mutexWndLock);
    GUIWINDOW *pWndObj = pCurrWindow;
    MutexUnlock(&mutexWndLock);
    return pWndObj;
}

// Returns with the lock held, even when there is no current window, so UnlockCurrWindow must
// follow in either case. Until then the holding thread must not call the get, set or reset
// functions: the mutex is not recursive and they would wait forever.
GUIWINDOW *HoldCurrWindow()
{
    MutexLock(&mutexWndLock);
    return pCurrWindow;
}

int LockCurrWindow()
{
    return MutexLock(&mutexWndLock);
}

int UnlockCurrWindow()
{
    return MutexUnlock(&mutexWndLock);
}

void ResetCurrWindow()
{
    MutexLock(&mutexWndLock);
    pCurrWindow = nullptr;
    MutexUnlock(&mutexWndLock);
}
