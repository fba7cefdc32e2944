/*
 * Runs the window in which an APD calibration is started, watched and stopped, and from which the
 * E2PROM window is reached. Start launches one worker thread; Stop, or leaving the window, clears
 * the run flag iAPDAdjStopFlag and joins it. Text and trace updates come in through the functions
 * at the end, which take the drawing lock and do nothing unless the window is shown. For that
 * reason the worker must never be joined with the drawing lock held. Stopping a calibration is
 * also what makes the E2PROM button usable.
 */
#include "app/windows/frm_apd_adj.h"

#include "app/optical/apd_break.h"
#include "app/optical/apd_calibration.h"
#include "app/optical/apd_curve.h"
#include "app/optical/run_flags.h"
#include "app/shell/window_pattern.h"
#include "app/windows/frm_e2prom.h"
#include "app/shell/window_chrome.h"
#include "app/windows/optical_window.h"
#include "gui/drawing_lock.h"
#include "gui/font.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

// These counts size the label and string arrays and bound the loops that create, paint and destroy
// them.
enum { APD_X_LABELS = 5, APD_Y_LABELS = 3 };

WINDOW_CHROME APDAdjChrome;
GUIWINDOW *pFrmAPDAdj = nullptr;
GUITHREAD thdAPDAdjustAnalog;
// 1 while a worker started by Start has not been joined.
int iCreateThreadSuccessFlag = 0;
// Whether that worker is still running its calibration: Start is ignored
// then, since the window has one worker and one run flag.
std::atomic<bool> bCalibrating{false};

GUIFONT *pAPDAdjFntPoint = nullptr;
GUILABEL *pAPDAdjLblInfo1 = nullptr;
GUIPICTURE *pAPDAdjPicMainTrce = nullptr;
GUILABEL *pAPDAdjLblPointY[APD_Y_LABELS];
GUILABEL *pAPDAdjLblPointX[APD_X_LABELS];
GUIPICTURE *pAPDAdjPicDataDispaly1 = nullptr;
GUILABEL *pAPDAdjLblDataDispaly1 = nullptr;
GUIPICTURE *pAPDAdjPicDataDispaly2 = nullptr;
GUILABEL *pAPDAdjLblDataDispaly2 = nullptr;
GUIPICTURE *pAPDAdjBtnF1 = nullptr;
GUIPICTURE *pAPDAdjBtnF2 = nullptr;
GUIPICTURE *pAPDAdjBtnF3 = nullptr;
// Grey twin of the E2PROM button, at the same place. It is switched on and off through its enable
// flag and is not among the components that receive touch.
GUIPICTURE *pAPDAdjBtnF3_diable = nullptr;
GUILABEL *pAPDAdjLblF1 = nullptr;
GUILABEL *pAPDAdjLblF2 = nullptr;
GUILABEL *pAPDAdjLblF3 = nullptr;

GUICHAR *pAPDAdjStrInfo1 = nullptr;
GUICHAR *pAPDAdjStrF1 = nullptr;
GUICHAR *pAPDAdjStrF2 = nullptr;
GUICHAR *pAPDAdjStrF3 = nullptr;
GUICHAR *pAPDAdjStrDataDispaly1 = nullptr;
GUICHAR *pAPDAdjStrDataDispaly2 = nullptr;
GUICHAR *pAPDAdjStrPointX[APD_X_LABELS];
GUICHAR *pAPDAdjStrPointY[APD_Y_LABELS];

// Wraps the calibration so that bCalibrating drops however it ends. The thread may still be
// returning at that moment, so it still has to be joined.
void *APDAdjustWorker(void *arg)
{
    void *pResult = APDAdjustThd(arg);
    bCalibrating = false;
    return pResult;
}

// Ends the worker started by Start, if any: it sees the run flag and
// returns within about a second. The window's thread holds no drawing
// lock here, since the worker draws until it ends.
void StopWorker()
{
    if (iCreateThreadSuccessFlag != 1)
        return;
    // Cleared before the join, so each started thread is joined once: Stop followed by Exit finds
    // 0 the second time and returns at once.
    iCreateThreadSuccessFlag = 0;
    iAPDAdjStopFlag = 0;
    ThreadJoin(thdAPDAdjustAnalog, nullptr);
}

int APDAdjBtnF1_Down(void *, int, void *, int)
{
    return ShowBtn_FuncDown(pAPDAdjBtnF1, pAPDAdjLblF1);
}
int APDAdjBtnF2_Down(void *, int, void *, int)
{
    return ShowBtn_FuncDown(pAPDAdjBtnF2, pAPDAdjLblF2);
}
int APDAdjBtnF3_Down(void *, int, void *, int)
{
    return ShowBtn_FuncDown(pAPDAdjBtnF3, pAPDAdjLblF3);
}

// Start: one calibration at a time.
int APDAdjBtnF1_Up(void *, int, void *, int)
{
    // A press during a run only puts the button's look back; the running calibration is not
    // disturbed.
    if (bCalibrating) {
        ShowBtn_FuncUp(pAPDAdjBtnF1, pAPDAdjLblF1);
        return 0;
    }
    // A calibration that ended by itself is joined before the next one.
    if (iCreateThreadSuccessFlag == 1) {
        iCreateThreadSuccessFlag = 0;
        ThreadJoin(thdAPDAdjustAnalog, nullptr);
    }
    {
        // The block ends the lock before the worker is created. A new run takes the E2PROM button
        // away until Stop gives it back: the grey twin is enabled and drawn, and the real button
        // stops reacting.
        GUIDrawingLock lock;
        SetPictureEnable(1, pAPDAdjBtnF3_diable);
        SetTouchable(pFrmAPDAdj, pAPDAdjBtnF3, 0);
        DisplayPicture(pAPDAdjBtnF3_diable);
        DisplayLabel(pAPDAdjLblF3);
        ShowBtn_FuncUp(pAPDAdjBtnF1, pAPDAdjLblF1);
    }
    // Both flags are set before the thread exists. The worker must find the run flag at 1, and
    // were bCalibrating set afterwards, a worker that ended quickly could have its false
    // overwritten, leaving Start ignored.
    iAPDAdjStopFlag = 1;
    bCalibrating = true;
    const int iResult = ThreadCreate(&thdAPDAdjustAnalog, APDAdjustWorker, nullptr);
    // Recorded only on success, so that StopWorker never joins a thread that was not created; on
    // failure bCalibrating is taken back too, so Start can be tried again.
    iCreateThreadSuccessFlag = iResult == 0 ? 1 : 0;
    if (iResult != 0)
        bCalibrating = false;
    return iResult;
}

// Stop: the worker ends and is joined; the E2PROM button becomes available.
int APDAdjBtnF2_Up(void *, int, void *, int)
{
    // This also holds for a calibration that has ended by itself: the join then returns promptly
    // and the E2PROM button still becomes available. With no worker to join, only the button's
    // look is restored.
    if (iCreateThreadSuccessFlag == 1) {
        StopWorker();
        SetBtnF3Able();
        // Raised again only after the join; any earlier, the worker could miss the 0 and run on.
        iAPDAdjStopFlag = 1;
    }
    ShowBtn_FuncUp(pAPDAdjBtnF2, pAPDAdjLblF2);
    return 0;
}

int APDAdjBtnF3_Up(void *, int, void *, int)
{
    ShowBtn_FuncUp(pAPDAdjBtnF3, pAPDAdjLblF3);
    NavigateToWindow(pFrmAPDAdj, FrmE2PROMInit, FrmE2PROMExit, FrmE2PROMPaint, FrmE2PROMLoop);
    return 0;
}

int APDAdjBtnBack_Up(void *, int, void *, int)
{
    NavigateToOpticalMenu(pFrmAPDAdj);
    return 0;
}

// Hands back two things, the label as the result and its string through pText, because
// FrmAPDAdjExit has to release both.
GUILABEL *CreatePointLabel(unsigned int uiX, unsigned int uiY, unsigned int uiWidth,
                           GUICHAR *&pText, const char *strText)
{
    pText = TransString(strText);
    GUILABEL *pLabel = CreateLabel(uiX, uiY, uiWidth, 20, pText);
    SetLabelFont(pAPDAdjFntPoint, pLabel);
    return pLabel;
}

void CreateAxes()
{
    // Must exist before the first CreatePointLabel call, which gives this font to each axis label.
    pAPDAdjFntPoint = CreateFont(WINDOW_FONT_FILE, 16, 16, 0xF8A800, 0xFFFFFFFF);
    // Listed from the bottom of the trace upwards, so the smallest value has the largest y.
    const unsigned int uiYPlaces[APD_Y_LABELS] = {270, 160, 45};
    const char *strYTexts[APD_Y_LABELS] = {"2000", "3000", "4000"};
    for (int i = 0; i < APD_Y_LABELS; i++) {
        pAPDAdjLblPointY[i] =
            CreatePointLabel(0, uiYPlaces[i], 40, pAPDAdjStrPointY[i], strYTexts[i]);
        SetLabelAlign(GUILABEL_ALIGN_RIGHT, pAPDAdjLblPointY[i]);
    }
    for (int i = 0; i < APD_X_LABELS; i++) {
        char strText[16];
        // The values run 0, 20, 40, 60 and 80, and only the last carries the unit, as "80 C". The
        // labels start at x 40, 195, 350, 505 and 660, along the trace picture that spans 40 to
        // 675.
        snprintf(strText, sizeof(strText), i < 4 ? "%d" : "%d C", 20 * i);
        pAPDAdjLblPointX[i] = CreatePointLabel(40 + 155 * static_cast<unsigned int>(i), 285, 70,
                                               pAPDAdjStrPointX[i], strText);
    }
}

// The three function buttons share one column and differ only in height and text. The label comes
// back as the result, the picture and the string through the references.
GUILABEL *CreateButton(unsigned int uiY, const char *strText, GUIPICTURE *&pBtn, GUICHAR *&pText)
{
    pText = TransString(strText);
    pBtn = CreatePicture(690, uiY, 105, 53, WINDOW_BTN_ENABLE);
    GUILABEL *pLabel = CreateLabel(695, uiY + 9, 95, 53, pText);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, pLabel);
    return pLabel;
}

} // namespace

int FrmAPDAdjInit(void *pWndObj)
{
    pFrmAPDAdj = static_cast<GUIWINDOW *>(pWndObj);
    iAPDAdjStopFlag = 1;
    // Allocated zeroed the first time and kept for later openings of the window; FrmAPDAdjExit
    // leaves it in place.
    if (pApd_Break_Para == nullptr)
        pApd_Break_Para = static_cast<APD_BREAK_PARA *>(calloc(1, sizeof(APD_BREAK_PARA)));
    CreateWindowChrome(APDAdjChrome, pFrmAPDAdj, "APD Adjust", "", WINDOW_DESK_TEST);
    pAPDAdjStrInfo1 = TransString("Trace :");
    pAPDAdjLblInfo1 = CreateLabel(40, 35, 50, 20, pAPDAdjStrInfo1);
    pAPDAdjPicMainTrce = CreatePicture(40, 55, 635, 230, "/app/fct/bitmap/bg_main_trace.bmp");
    CreateAxes();
    pAPDAdjStrDataDispaly1 = TransString("data area");
    pAPDAdjPicDataDispaly1 = CreatePicture(40, 315, 340, 120, "/app/fct/bitmap/frm_data.bmp");
    pAPDAdjLblDataDispaly1 = CreateLabel(45, 320, 330, 110, pAPDAdjStrDataDispaly1);
    pAPDAdjStrDataDispaly2 = TransString("info area");
    pAPDAdjPicDataDispaly2 = CreatePicture(380, 315, 295, 120, "/app/fct/bitmap/frm_cond.bmp");
    pAPDAdjLblDataDispaly2 = CreateLabel(385, 320, 285, 110, pAPDAdjStrDataDispaly2);
    pAPDAdjLblF1 = CreateButton(95, "Start", pAPDAdjBtnF1, pAPDAdjStrF1);
    pAPDAdjLblF2 = CreateButton(155, "Stop", pAPDAdjBtnF2, pAPDAdjStrF2);
    pAPDAdjLblF3 = CreateButton(215, "E2PROM", pAPDAdjBtnF3, pAPDAdjStrF3);
    pAPDAdjBtnF3_diable = CreatePicture(690, 215, 105, 53, WINDOW_BTN_DISABLE);
    // Both E2PROM pictures and the label begin disabled: Start brings in the grey one, and
    // SetBtnF3Able swaps it for the real one.
    SetPictureEnable(0, pAPDAdjBtnF3);
    SetPictureEnable(0, pAPDAdjBtnF3_diable);
    SetLabelEnable(0, pAPDAdjLblF3);

    AddWindowComponents(pFrmAPDAdj,
                        {pAPDAdjBtnF1, pAPDAdjBtnF2, pAPDAdjBtnF3, APDAdjChrome.pBtnBack});
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmAPDAdj, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmAPDAdj, WindowNoAction},
                   {GUIMSG_COMP_DOWN, pAPDAdjBtnF1, APDAdjBtnF1_Down},
                   {GUIMSG_COMP_DOWN, pAPDAdjBtnF2, APDAdjBtnF2_Down},
                   {GUIMSG_COMP_DOWN, pAPDAdjBtnF3, APDAdjBtnF3_Down},
                   {GUIMSG_COMP_DOWN, APDAdjChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, pAPDAdjBtnF1, APDAdjBtnF1_Up},
                   {GUIMSG_COMP_UP, pAPDAdjBtnF2, APDAdjBtnF2_Up},
                   {GUIMSG_COMP_UP, pAPDAdjBtnF3, APDAdjBtnF3_Up},
                   {GUIMSG_COMP_UP, APDAdjChrome.pBtnBack, APDAdjBtnBack_Up},
                   {GUIMSG_ERRPROC, pFrmAPDAdj, WindowNoAction}});
    MarkWindowShown(APDAdjChrome);
    return 0;
}

int FrmAPDAdjExit(void *pWndObj)
{
    pFrmAPDAdj = static_cast<GUIWINDOW *>(pWndObj);
    // The worker draws on this window until it has ended.
    iAPDAdjStopFlag = 0;
    StopWorker();
    ReleaseWindowComponents(pFrmAPDAdj);
    // Taken only after the worker has been joined. Held any earlier, it would block a worker
    // waiting to draw, and the join would never return.
    GUIDrawingLock lock;
    DestroyWindowChrome(APDAdjChrome);
    DestroyPictures({&pAPDAdjPicMainTrce, &pAPDAdjPicDataDispaly1, &pAPDAdjPicDataDispaly2,
                     &pAPDAdjBtnF1, &pAPDAdjBtnF2, &pAPDAdjBtnF3, &pAPDAdjBtnF3_diable});
    DestroyLabels({&pAPDAdjLblInfo1, &pAPDAdjLblDataDispaly1, &pAPDAdjLblDataDispaly2,
                   &pAPDAdjLblF1, &pAPDAdjLblF2, &pAPDAdjLblF3});
    FreeStrings({&pAPDAdjStrInfo1, &pAPDAdjStrF1, &pAPDAdjStrF2, &pAPDAdjStrF3,
                 &pAPDAdjStrDataDispaly1, &pAPDAdjStrDataDispaly2});
    DestroyLabelled(nullptr, pAPDAdjLblPointX, pAPDAdjStrPointX, APD_X_LABELS);
    DestroyLabelled(nullptr, pAPDAdjLblPointY, pAPDAdjStrPointY, APD_Y_LABELS);
    // Comes after the axis labels are destroyed, since they were set to use this font.
    DestroyFont(&pAPDAdjFntPoint);
    return 0;
}

int FrmAPDAdjPaint(void *)
{
    GUIDrawingLock lock;
    PaintChromeTop(APDAdjChrome);
    DisplayLabel(pAPDAdjLblInfo1);
    // Both E2PROM pictures are passed on each time; their enable flags carry which of them applies
    // at the moment.
    for (GUIPICTURE *pPicture : {pAPDAdjBtnF1, pAPDAdjBtnF2, pAPDAdjBtnF3, pAPDAdjBtnF3_diable})
        DisplayPicture(pPicture);
    for (GUILABEL *pLabel : {pAPDAdjLblF1, pAPDAdjLblF2, pAPDAdjLblF3})
        DisplayLabel(pLabel);
    DisplayPicture(pAPDAdjPicMainTrce);
    DisplayPicture(pAPDAdjPicDataDispaly1);
    DisplayLabel(pAPDAdjLblDataDispaly1);
    DisplayPicture(pAPDAdjPicDataDispaly2);
    DisplayLabel(pAPDAdjLblDataDispaly2);
    for (GUILABEL *pLabel : pAPDAdjLblPointX)
        DisplayLabel(pLabel);
    for (int i = APD_Y_LABELS - 1; i >= 0; i--)
        DisplayLabel(pAPDAdjLblPointY[i]);
    PaintChromeBottom(APDAdjChrome);
    // Drawn after the trace background, which would otherwise cover the curve.
    DrawCurve();
    return 0;
}

// Posts a message that switches off this window's own loop, since there is nothing to do
// periodically; updates come from the worker.
int FrmAPDAdjLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmAPDAdjPause(void *)
{
    return 0;
}
int FrmAPDAdjResume(void *)
{
    return 0;
}

// Replaces the text of the left panel. The shown flag is tested under the lock that FrmAPDAdjExit
// holds while it destroys the panel, so the label and picture cannot go away during the update.
int FrmApdAdjSetInfo1(char *pInfo)
{
    GUIDrawingLock lock;
    if (!APDAdjChrome.bShown)
        return 0;
    return ShowPanelText(&pAPDAdjStrDataDispaly1, pAPDAdjLblDataDispaly1, pAPDAdjPicDataDispaly1,
                         pInfo);
}

int FrmApdAdjSetInfo2(char *pInfo)
{
    GUIDrawingLock lock;
    if (!APDAdjChrome.bShown)
        return 0;
    return ShowPanelText(&pAPDAdjStrDataDispaly2, pAPDAdjLblDataDispaly2, pAPDAdjPicDataDispaly2,
                         pInfo);
}

// Repaints the trace background alone, which covers a curve drawn earlier.
int initTraceArea(void)
{
    GUIDrawingLock lock;
    if (APDAdjChrome.bShown)
        DisplayPicture(pAPDAdjPicMainTrce);
    return 0;
}

int SetBtnF3Able(void)
{
    GUIDrawingLock lock;
    if (!APDAdjChrome.bShown)
        return 0;
    // The grey twin is disabled before the real button is made touchable and drawn in its place.
    // The lock makes the swap a single step for other drawing threads.
    SetPictureEnable(0, pAPDAdjBtnF3_diable);
    SetTouchable(APDAdjChrome.pFrm, pAPDAdjBtnF3, 1);
    SetLabelEnable(1, pAPDAdjLblF3);
    DisplayPicture(pAPDAdjBtnF3);
    DisplayLabel(pAPDAdjLblF3);
    return 0;
}
