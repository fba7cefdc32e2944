// The routines every application window uses: navigation and loop
// messages, the pressed and released looks of function buttons, label
// refresh, and the component and handler bookkeeping of Init and Exit.
#pragma once

#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/message.h"
#include "gui/picture.h"
#include "gui/window.h"

#include <initializer_list>

// Each posts its message under the message mutex and returns 0; nothing is
// posted when the message cannot be allocated or the queue refuses it.
int SendMsg_CallWindow(GUIWINDOW *pWndObj);
int SendMsg_ExitWindow(GUIWINDOW *pWndObj);
int SendMsg_EnableLoop(GUIWINDOW *pWndObj);
int SendMsg_DisableLoop(GUIWINDOW *pWndObj);

int ShowBtn_FuncDown(GUIPICTURE *pBtnFx, GUILABEL *pLblFx);
int ShowBtn_FuncUp(GUIPICTURE *pBtnFx, GUILABEL *pLblFx);

// A menu icon's looks: pressed, its "_press" bitmap with the label in
// orange; released, its own bitmap with the label in the current colour.
int ShowIcon_Down(GUIPICTURE *pIcon, GUILABEL *pLabel, const char *strPressedBitmap);
int ShowIcon_Up(GUIPICTURE *pIcon, GUILABEL *pLabel, const char *strBitmap);

// Displays a label in another foreground colour of the current font (no
// background), then puts the font's colour back.
int DisplayLabelInColour(GUILABEL *pLabel, unsigned int uiColour);

// Redraws a label with a new text over its background picture, or over
// black when there is none: 0, -1 NULL text or label, -2 label disabled
// (the background is redrawn all the same).
int UpdateLabelRes(GUICHAR *pTargetStr, GUILABEL *pTargetLbl, GUIPICTURE *pBackGround);

// Leaves window pFrom for a new full-screen window with the given
// callbacks. When the new window cannot be made, pFrom stays and keeps
// reacting (-1), rather than exiting into a screen nobody answers.
int NavigateToWindow(GUIWINDOW *pFrom, WNDFUNC fnInit, WNDFUNC fnExit, WNDFUNC fnPaint,
                     WNDFUNC fnLoop);

// The callbacks of a full-screen window.
struct WINDOWFUNCS {
    WNDFUNC fnInit;
    WNDFUNC fnExit;
    WNDFUNC fnPaint;
    WNDFUNC fnLoop;
};
// The window the back buttons of the menus below it return to: the
// program names it before its first window shows, so that the windows
// need not know what stands above them. pHome must outlive the program.
void SetHomeWindow(const WINDOWFUNCS *pHome);
// Leaves pFrom for the home window; -1, pFrom staying, when none is named
// or it cannot be made.
int NavigateHome(GUIWINDOW *pFrom);

// Init's bookkeeping: the window first in its own component list, then
// every picture that reacts to touch (NULL entries, components whose
// creation failed, are skipped).
int AddWindowComponents(GUIWINDOW *pWndObj, std::initializer_list<GUIPICTURE *> Pictures);

struct GUIHANDLER {
    int iMsgCode;
    void *pRecvObj;
    MSGFUNC fnMsgFunc;
};
// Registers the handlers under the message mutex (out-argument NULL, length 0).
int LoginHandlers(std::initializer_list<GUIHANDLER> Handlers);

// Exit's bookkeeping: every registration, then the component list.
int ReleaseWindowComponents(GUIWINDOW *pWndObj);

// Exit's releases; each clears the window's pointer.
void DestroyPictures(std::initializer_list<GUIPICTURE **> Pictures);
void DestroyLabels(std::initializer_list<GUILABEL **> Labels);
void FreeStrings(std::initializer_list<GUICHAR **> Strings);
