// The window record with its component list, and the current window: the
// one whose components receive input.
#pragma once

#include "gui/list.h"
#include "gui/thread.h"

struct GUIBRUSH;
struct GUIPEN;
struct GUIFONT;

// Pixels of the screen, origin top-left.
struct GUIPOINT {
    unsigned int x;
    unsigned int y;
};

// Both corners are inside the area (End = Start + size - 1).
struct GUIRECTANGLE {
    GUIPOINT Start;
    GUIPOINT End;
};

// The first member of every component record.
struct GUIVISIBLE {
    GUIRECTANGLE Area;
    int iEnable; // takes part in hit-testing and is drawn
    int iFocus;  // may receive key and knob messages
    int iLayer;  // larger values win hit-tests
};

struct GUICOMPONENT {
    GUIVISIBLE Visible;
};

enum {
    GUIOBJ_PICTURE = 5,
    GUIOBJ_WINDOW = 8,
};

typedef int (*WNDFUNC)(void *pWndObj);

struct GUIWINDOW {
    GUIVISIBLE Visible;
    WNDFUNC fnWndInit;
    WNDFUNC fnWndExit;
    WNDFUNC fnWndPaint;
    WNDFUNC fnWndLoop;
    THREADFUNC fnWndThread;
    GUITHREAD thdWndTid;
    GUILIST *pWndComps;
    GUIMUTEX Mutex; // guards pWndComps
    GUIBRUSH *pWndBrush;
    GUIPEN *pWndPen;
    GUIFONT *pWndFont;
};

// thdWndTid of a window whose thread has not been started.
#define GUI_NO_THREAD (static_cast<GUITHREAD>(-1))

GUIWINDOW *CreateWindow(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiWndWidth,
                        unsigned int uiWndHeight, WNDFUNC fnWndInit, WNDFUNC fnWndExit,
                        WNDFUNC fnWndPaint, WNDFUNC fnWndLoop, THREADFUNC fnWndThread);
int DestroyWindow(GUIWINDOW **ppWndObj);
int SetWindowArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                  unsigned int uiEndY, GUIWINDOW *pWndObj);
int SetWindowBrush(GUIBRUSH *pBrush, GUIWINDOW *pWndObj);
int SetWindowPen(GUIPEN *pPen, GUIWINDOW *pWndObj);
int SetWindowFont(GUIFONT *pFont, GUIWINDOW *pWndObj);

// The caller holds the window's Mutex around these three.
int AddWindowComp(int iCompTyp, int iCompLen, void *pWndComp, GUIWINDOW *pWndObj);
int DelWindowComp(void *pWndComp, GUIWINDOW *pWndObj);
int ClearWindowComp(GUIWINDOW *pWndObj);

int InitCurrWindow();
int SetCurrWindow(GUIWINDOW *pWndObj);
GUIWINDOW *GetCurrWindow();
GUIWINDOW *HoldCurrWindow();
int LockCurrWindow();
int UnlockCurrWindow();
// Forgets the current window at shutdown, when its record is about to go.
void ResetCurrWindow();
