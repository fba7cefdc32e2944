/*
 * Builds, paints, updates and frees the frame that windows share, and offers the small text,
 * button and line steps they repeat. A window creates the chrome, marks it shown when its own
 * parts are ready, paints its content between the top and bottom halves, and destroys the chrome
 * on exit. Text changes go through ReplaceText, which owns the freeing of the old string. Drawing
 * and the shown flag are guarded by the drawing lock, which these functions take even when their
 * caller already holds it.
 */
#include "app/shell/window_chrome.h"

#include "app/shell/window_pattern.h"
#include "gui/draw.h"
#include "gui/drawing_lock.h"
#include "gui/pen.h"

#include <cstdlib>

void CreateWindowChrome(WINDOW_CHROME &Chrome, GUIWINDOW *pFrm, const char *strTitle,
                        const char *strInfo, const char *strDesk, bool bBack)
{
    Chrome.pFrm = pFrm;
    Chrome.pStrTitle = TransString(strTitle);
    Chrome.pStrInfo = TransString(strInfo);
    Chrome.pBarStatus = CreatePicture(0, 0, 800, 30, "/app/fct/bitmap/bar_status.bmp");
    Chrome.pBgDesk = CreatePicture(0, 30, 800, 420, strDesk);
    Chrome.pBarInfo = CreatePicture(0, 450, 800, 30, "/app/fct/bitmap/bar_info.bmp");
    // The button starts at x 650, just where the info label (20 + 630) ends, and its y range 454
    // to 479 stays inside the info bar, 450 to 480.
    Chrome.pBtnBack =
        bBack ? CreatePicture(650, 454, 60, 25, "/app/fct/bitmap/btn_back.bmp") : nullptr;
    Chrome.pLblTitle = CreateLabel(0, 5, 800, 30, Chrome.pStrTitle);
    Chrome.pLblInfo = strInfo != nullptr ? CreateLabel(20, 458, 630, 16, Chrome.pStrInfo) : nullptr;
    SetLabelAlign(GUILABEL_ALIGN_CENTER, Chrome.pLblTitle);
}

void MarkWindowShown(WINDOW_CHROME &Chrome)
{
    GUIDrawingLock lock;
    Chrome.bShown = true;
}

void DestroyWindowChrome(WINDOW_CHROME &Chrome)
{
    GUIDrawingLock lock;
    Chrome.bShown = false;
    for (GUIPICTURE **pp :
         {&Chrome.pBarStatus, &Chrome.pBgDesk, &Chrome.pBarInfo, &Chrome.pBtnBack})
        DestroyPicture(pp);
    DestroyLabel(&Chrome.pLblTitle);
    DestroyLabel(&Chrome.pLblInfo);
    ReplaceText(&Chrome.pStrTitle, nullptr);
    ReplaceText(&Chrome.pStrInfo, nullptr);
}

void PaintChromeTop(const WINDOW_CHROME &Chrome)
{
    GUIDrawingLock lock;
    DisplayPicture(Chrome.pBarStatus);
    DisplayPicture(Chrome.pBgDesk);
    DisplayPicture(Chrome.pBarInfo);
    DisplayLabel(Chrome.pLblTitle);
}

void PaintChromeBottom(const WINDOW_CHROME &Chrome)
{
    GUIDrawingLock lock;
    DisplayLabel(Chrome.pLblInfo);
    DisplayPicture(Chrome.pBtnBack);
}

int ShowChromeInfo(WINDOW_CHROME &Chrome, const char *strInfo)
{
    GUIDrawingLock lock;
    // Tested under the lock, so that the window cannot be destroyed between this test and the
    // drawing.
    if (!Chrome.bShown)
        return 0;
    const int iResult = ShowPanelText(&Chrome.pStrInfo, Chrome.pLblInfo, Chrome.pBarInfo, strInfo);
    if (strInfo != nullptr)
        DisplayPicture(Chrome.pBtnBack);
    return iResult;
}

int ShowPanelText(GUICHAR **ppText, GUILABEL *pLabel, GUIPICTURE *pPanel, const char *strText)
{
    if (strText == nullptr)
        return 0;
    // The old string is freed before the label gets the new one; the lock keeps others who draw
    // under it from meeting the label in between.
    GUIDrawingLock lock;
    ReplaceText(ppText, strText);
    const int iResult = SetLabelText(*ppText, pLabel);
    DisplayPicture(pPanel);
    DisplayLabel(pLabel);
    return iResult;
}

void ReplaceText(GUICHAR **ppText, const char *strText)
{
    // The old text goes first, so `strText` must not point into it. Freeing NULL does nothing,
    // which makes clearing a text twice harmless.
    free(*ppText);
    *ppText = strText != nullptr ? TransString(strText) : nullptr;
}

// NULL is not ignored here as it is in ShowPanelText: it frees the old text and passes NULL on to
// UpdateLabelRes.
int ShowAreaText(GUICHAR **ppText, GUILABEL *pLabel, const char *strText, GUIPICTURE *pBackGround)
{
    GUIDrawingLock lock;
    ReplaceText(ppText, strText);
    return UpdateLabelRes(*ppText, pLabel, pBackGround);
}

// A button changes its look the way a released menu icon does.
int ShowButtonLook(GUIPICTURE *pBtn, GUILABEL *pLbl, const char *strBitmap)
{
    return ShowIcon_Up(pBtn, pLbl, strBitmap);
}

// Labels and texts must have `iCount` entries, and so must the pictures when given. No lock is
// taken here; the caller holds it.
void DestroyLabelled(GUIPICTURE **ppPictures, GUILABEL **ppLabels, GUICHAR **ppTexts, int iCount)
{
    for (int i = 0; i < iCount; i++) {
        if (ppPictures != nullptr)
            DestroyPicture(&ppPictures[i]);
        DestroyLabel(&ppLabels[i]);
        ReplaceText(&ppTexts[i], nullptr);
    }
}

void SetTouchable(GUIWINDOW *pFrm, GUIPICTURE *pPicture, int iEnable)
{
    if (pFrm == nullptr)
        return;
    // Displays read the flag under the drawing lock, the hit-test under the
    // window's mutex.
    GUIDrawingLock lock;
    // Drawing lock first, window mutex second: code that needs both has to keep this order, or two
    // threads can block each other.
    MutexLock(&pFrm->Mutex);
    SetPictureEnable(iEnable, pPicture);
    MutexUnlock(&pFrm->Mutex);
}

int WindowNoAction(void *, int, void *, int)
{
    return 0;
}

void DrawWhiteLines(std::initializer_list<WINDOW_LINE> Lines)
{
    GUIDrawingLock lock;
    GUIPEN *pPen = GetCurrPen();
    if (pPen == nullptr)
        return;
    // The current pen is shared, so its colour is saved here and put back before the lock is
    // released.
    const unsigned int uiOldColour = pPen->uiPenColor;
    pPen->uiPenColor = 0x00FFFFFF;
    for (const WINDOW_LINE &Line : Lines)
        DrawLine(Line.uiStartX, Line.uiStartY, Line.uiEndX, Line.uiEndY);
    pPen->uiPenColor = uiOldColour;
}
