// What every window has in common: the chrome (status bar, desk, info bar,
// title, info line, back button) with the info line's text, the "shown"
// state its setters consult, and the small display steps the windows
// repeat (a button's look, a text replaced in a label, a picture taken in
// or out of touch handling).
#pragma once

#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/picture.h"
#include "gui/window.h"

#include <initializer_list>

#define WINDOW_BTN_ENABLE "/app/fct/bitmap/btn_enable.bmp"
#define WINDOW_BTN_DISABLE "/app/fct/bitmap/btn_disable.bmp"
#define WINDOW_BTN_ACTIVE "/app/fct/bitmap/btn_active.bmp"
#define WINDOW_FONT_FILE "/app/fct/font/unicode.fnt"
#define WINDOW_DESK_MENU "/app/fct/bitmap/bg_main.bmp"
#define WINDOW_DESK_TEST "/app/fct/bitmap/bg_desk.bmp"

struct WINDOW_CHROME {
    GUIWINDOW *pFrm;
    GUIPICTURE *pBarStatus;
    GUIPICTURE *pBgDesk;
    GUIPICTURE *pBarInfo;
    GUIPICTURE *pBtnBack;
    GUILABEL *pLblTitle;
    GUILABEL *pLblInfo;
    GUICHAR *pStrTitle;
    GUICHAR *pStrInfo;
    // Whether the window's components and texts exist. Workers' setters
    // read it and Init and Exit change it only under the drawing lock,
    // which a setter keeps for its whole display: Exit cannot free what a
    // setter is drawing, and a setter after Exit does nothing.
    bool bShown;
};

// Init's chrome: the title, the info text, the bars, the desk picture
// given, the centred title and the info line (none when `strInfo` is
// NULL); `bBack` adds the back button.
void CreateWindowChrome(WINDOW_CHROME &Chrome, GUIWINDOW *pFrm, const char *strTitle,
                        const char *strInfo, const char *strDesk, bool bBack = true);
// Marks the window shown (under the drawing lock), once Init has made
// everything.
void MarkWindowShown(WINDOW_CHROME &Chrome);
// Exit's release of the chrome, which first marks the window not shown.
// The caller holds the drawing lock from here until its own objects are
// released too, so that a setter never finds half a window.
void DestroyWindowChrome(WINDOW_CHROME &Chrome);

// Paint's first four steps: status bar, desk, info bar, title.
void PaintChromeTop(const WINDOW_CHROME &Chrome);
// Paint's last two: info line and back button.
void PaintChromeBottom(const WINDOW_CHROME &Chrome);

// Replaces the info line's text and shows it over the info bar, with the
// back button drawn again on top. The result of SetLabelText; a NULL text,
// or a window not shown, changes nothing (0).
int ShowChromeInfo(WINDOW_CHROME &Chrome, const char *strInfo);

// A panel's text replaced: the label gets the new text and is shown over
// its panel picture drawn again. The result of SetLabelText; a NULL text
// changes nothing (0). The caller has checked that its window is shown.
int ShowPanelText(GUICHAR **ppText, GUILABEL *pLabel, GUIPICTURE *pPanel, const char *strText);

// Exit's release of `iCount` labelled components: each picture (where
// `ppPictures` is given), label and text.
void DestroyLabelled(GUIPICTURE **ppPictures, GUILABEL **ppLabels, GUICHAR **ppTexts, int iCount);

// Frees `*ppText` and makes it `strText` (NULL when it cannot be made).
void ReplaceText(GUICHAR **ppText, const char *strText);
// A result area's text replaced and the label redrawn over black (or over
// `pBackGround`); the result of UpdateLabelRes.
int ShowAreaText(GUICHAR **ppText, GUILABEL *pLabel, const char *strText,
                 GUIPICTURE *pBackGround = nullptr);
// A button shown with `strBitmap` and its label drawn over it; the look
// only, touch handling is unchanged.
int ShowButtonLook(GUIPICTURE *pBtn, GUILABEL *pLbl, const char *strBitmap);
// Takes a picture in or out of touch handling (and drawing), under the
// drawing lock and the window's mutex, which the event thread holds while
// it hit-tests.
void SetTouchable(GUIWINDOW *pFrm, GUIPICTURE *pPicture, int iEnable);

// The handler of the registrations that do nothing (keys, error, a back
// button's press).
int WindowNoAction(void *pInArg, int iInLen, void *pOutArg, int iOutLen);

struct WINDOW_LINE {
    unsigned int uiStartX, uiStartY, uiEndX, uiEndY;
};
// Lines in white (brackets and separators), the pen's colour put back.
void DrawWhiteLines(std::initializer_list<WINDOW_LINE> Lines);
