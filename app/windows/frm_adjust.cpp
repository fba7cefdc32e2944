/*
 * Runs the window that connects the test fixture and tunes four settings, one at a time. Pressing
 * a setting's button records the choice in OPMGUIShare; releasing it starts the matching worker
 * from AdjustAnalogFnc and waits until it ends, with the adjust buttons locked meanwhile.
 * Connection state, chosen setting and wavelength are shared with the workers and are read or
 * written here under the share's mutex, which is let go before the drawing lock is taken. Init
 * builds the pictures, labels and strings and registers the handlers; Exit undoes this in the
 * opposite sense, registrations first.
 */
#include "app/windows/frm_adjust.h"

#include "app/optical/fixture_connect.h"
#include "app/optical/opm_adjust_workers.h"
#include "app/optical/run_flags.h"
#include "app/shell/window_pattern.h"
#include "app/optical/opm_share.h"
#include "app/shell/window_chrome.h"
#include "app/windows/optical_window.h"
#include "gui/drawing_lock.h"

#include <cstdint>

// Indexed by usCurrAnalog, so the order must match the first four values of AdjustButton.
const THREADFUNC AdjustAnalogFnc[4] = {OPMAdjustAPDThd, OPMAdjustVddThd, OPMAdjustAtt0Thd,
                                       OPMAdjustAtt1Thd};

namespace
{

// The four adjust buttons in the order of usCurrAnalog, then Connect.
enum AdjustButton { ADJ_BTN_APD, ADJ_BTN_VDD, ADJ_BTN_ATT0, ADJ_BTN_ATT1, ADJ_BTN_CONNECT };
// Connect sits at index 4, just past the settings, so a loop up to ADJ_SETTINGS leaves it alone
// while one up to ADJ_BTN_COUNT includes it.
enum { ADJ_SETTINGS = 4, ADJ_BTN_COUNT = 5 };

struct ButtonPlace {
    unsigned int uiX, uiY;
    const char *strText;
};

// Entries stand in AdjustButton order, since the enum values index this table and the picture,
// label and string arrays alike.
const ButtonPlace kButtons[ADJ_BTN_COUNT] = {
    {600, 64, "Apd"},   {600, 124, "Vdd"},    {600, 184, "Att0"},
    {600, 244, "Att1"}, {450, 64, "Connect"},
};

WINDOW_CHROME AdjustChrome;
GUIWINDOW *pFrmAdjust = nullptr;
GUITHREAD thdAdjustAnalog;
GUIPICTURE *pFrmAdjBtn[ADJ_BTN_COUNT];
GUILABEL *pFrmAdjLbl[ADJ_BTN_COUNT];
GUICHAR *pFrmAdjStr[ADJ_BTN_COUNT];
GUIPICTURE *pFrmAdjPicInfoBg = nullptr;
// The result areas, by setting.
GUILABEL *pFrmAdjLblDataInfo[ADJ_SETTINGS];
GUICHAR *pFrmAdjStrDataInfo[ADJ_SETTINGS];

// Copies the flag out under the mutex, so callers can go on to draw without holding it.
bool FixtureConnected()
{
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    MutexUnlock(&OPMGUIShare.mutex);
    return bConnected;
}

// Changes only whether the four adjust buttons react to touch; their look is set separately by
// ShowAdjustButtons. Connect stays touchable, so the user can always try to connect again.
int FrmAdjustSetAllBtnEnable(int iEnable)
{
    for (int i = 0; i < ADJ_SETTINGS; i++)
        SetTouchable(pFrmAdjust, pFrmAdjBtn[i], iEnable);
    return 0;
}

int FrmAdjustSetBtnEnable(GUIPICTURE *pBtn, GUILABEL *pLbl)
{
    return ShowButtonLook(pBtn, pLbl, WINDOW_BTN_ENABLE);
}

int FrmAdjustSetBtnDisable(GUIPICTURE *pBtn, GUILABEL *pLbl)
{
    return ShowButtonLook(pBtn, pLbl, WINDOW_BTN_DISABLE);
}

// The look of every adjust button but `iExcept` (-1: all four).
void ShowAdjustButtons(bool bEnabled, int iExcept = -1)
{
    // Held across the loop so that the buttons change together; ShowButtonLook is called with it
    // already taken.
    GUIDrawingLock lock;
    for (int i = 0; i < ADJ_SETTINGS; i++) {
        if (i == iExcept)
            continue;
        if (bEnabled)
            FrmAdjustSetBtnEnable(pFrmAdjBtn[i], pFrmAdjLbl[i]);
        else
            FrmAdjustSetBtnDisable(pFrmAdjBtn[i], pFrmAdjLbl[i]);
    }
}

int AdjustBtnConnect_Down(void *, int, void *, int)
{
    return ShowButtonLook(pFrmAdjBtn[ADJ_BTN_CONNECT], pFrmAdjLbl[ADJ_BTN_CONNECT],
                          WINDOW_BTN_ACTIVE);
}

// Opens the fixture port or, when connected, closes it; the adjust buttons
// follow.
int AdjustBtnConnect_Up(void *, int, void *, int)
{
    // Called directly rather than in a thread, so the connection flag read next already reflects
    // this attempt.
    SerialInitThd(nullptr);
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    if (!bConnected)
        OPMGUIShare.usDoneFlag = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    GUIDrawingLock lock;
    // Look and touch have to change together: a grey button that still reacted could start a
    // worker with no fixture connected.
    if (bConnected) {
        FrmAdjustSetAllBtnEnable(1);
        ShowAdjustButtons(true);
    } else {
        ShowAdjustButtons(false);
        FrmAdjustSetAllBtnEnable(0);
    }
    FrmAdjustSetBtnEnable(pFrmAdjBtn[ADJ_BTN_CONNECT], pFrmAdjLbl[ADJ_BTN_CONNECT]);
    ShowChromeInfo(AdjustChrome, bConnected ? "Connect Success!!!" : "Connect Fail!!!");
    return 0;
}

// One handler is generated per button, with the setting fixed at compile time. The choice is
// stored on the press because AdjustBtn_Up reads it back from the share to pick the worker.
template <int Setting> int AdjustBtn_Down(void *, int, void *, int)
{
    ShowButtonLook(pFrmAdjBtn[Setting], pFrmAdjLbl[Setting], WINDOW_BTN_ACTIVE);
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usCurrAnalog = Setting;
    OPMGUIShare.usStart = 1;
    MutexUnlock(&OPMGUIShare.mutex);
    return 0;
}

// Runs the chosen setting's tuning in a worker and waits for it: the
// worker draws on this window meanwhile, so nothing here holds the drawing
// lock across the wait.
template <int Setting> int AdjustBtn_Up(void *, int, void *, int)
{
    // The chosen button is left out and keeps its pressed look while its worker runs; the call
    // after the wait restores all four.
    ShowAdjustButtons(false, Setting);
    MutexLock(&OPMGUIShare.mutex);
    const unsigned short usWaveLen = OPMGUIShare.usCurrWaveLen;
    const unsigned short usAnalog = OPMGUIShare.usCurrAnalog;
    MutexUnlock(&OPMGUIShare.mutex);
    char strEmpty[] = "";
    FrmAdjustSetInfo(strEmpty);
    FrmAdjustSetAllBtnEnable(0);
    // The remainder keeps the index within the table's four entries, so 3 picks the last worker
    // and 4 would wrap to the first. The wavelength is passed by value inside the pointer
    // argument, so the worker must convert it back and never dereference it.
    const int iResult = ThreadCreate(&thdAdjustAnalog, AdjustAnalogFnc[usAnalog % ADJ_SETTINGS],
                                     reinterpret_cast<void *>(static_cast<uintptr_t>(usWaveLen)));
    // A thread that was not created must not be joined. Either way the buttons are enabled again
    // below, and the caller gets the creation result.
    if (iResult == 0)
        ThreadJoin(thdAdjustAnalog, nullptr);
    FrmAdjustSetAllBtnEnable(1);
    ShowAdjustButtons(true);
    return iResult;
}

int AdjustBtnBack_Up(void *, int, void *, int)
{
    NavigateToOpticalMenu(pFrmAdjust);
    return 0;
}

void CreateButtons(bool bConnected)
{
    // The label is set in from the picture's corner: the Apd button at 600, 64 gets its label at
    // 615, 82. Only the grey look is chosen here; touch is switched off in FrmAdjustPaint.
    for (int i = 0; i < ADJ_BTN_COUNT; i++) {
        const ButtonPlace &Place = kButtons[i];
        const bool bGreyed = i != ADJ_BTN_CONNECT && !bConnected;
        pFrmAdjStr[i] = TransString(Place.strText);
        pFrmAdjBtn[i] = CreatePicture(Place.uiX, Place.uiY, 105, 53,
                                      bGreyed ? WINDOW_BTN_DISABLE : WINDOW_BTN_ENABLE);
        pFrmAdjLbl[i] = CreateLabel(Place.uiX + 15, Place.uiY + 18, 95, 34, pFrmAdjStr[i]);
    }
}

} // namespace

int FrmAdjustInit(void *pWndObj)
{
    pFrmAdjust = static_cast<GUIWINDOW *>(pWndObj);
    iStopThreadFlag = 1;
    CreateWindowChrome(AdjustChrome, pFrmAdjust, "OPM Adjust", "infomation eara!",
                       WINDOW_DESK_TEST);
    CreateButtons(FixtureConnected());
    pFrmAdjPicInfoBg = CreatePicture(5, 30, 400, 400, "/app/fct/bitmap/frm_dataInfo.bmp");
    // The areas start at 45, 145, 245 and 345, each 90 high, which leaves room for the dividing
    // lines that FrmAdjustPaint draws at 140, 240 and 340.
    for (int i = 0; i < ADJ_SETTINGS; i++) {
        pFrmAdjStrDataInfo[i] = TransString("");
        pFrmAdjLblDataInfo[i] = CreateLabel(10, 45 + 100 * static_cast<unsigned int>(i), 390, 90,
                                            pFrmAdjStrDataInfo[i]);
    }

    // The Connect button goes ahead of the settings in the component list, although it is last in
    // the arrays.
    GUIPICTURE **b = pFrmAdjBtn;
    AddWindowComponents(pFrmAdjust, {b[ADJ_BTN_CONNECT], b[ADJ_BTN_APD], b[ADJ_BTN_VDD],
                                     b[ADJ_BTN_ATT0], b[ADJ_BTN_ATT1], AdjustChrome.pBtnBack});
    LoginHandlers({{GUIMSG_COMP_DOWN, b[ADJ_BTN_CONNECT], AdjustBtnConnect_Down},
                   {GUIMSG_COMP_UP, b[ADJ_BTN_CONNECT], AdjustBtnConnect_Up},
                   {GUIMSG_COMP_DOWN, b[ADJ_BTN_APD], AdjustBtn_Down<ADJ_BTN_APD>},
                   {GUIMSG_COMP_UP, b[ADJ_BTN_APD], AdjustBtn_Up<ADJ_BTN_APD>},
                   {GUIMSG_COMP_DOWN, b[ADJ_BTN_VDD], AdjustBtn_Down<ADJ_BTN_VDD>},
                   {GUIMSG_COMP_UP, b[ADJ_BTN_VDD], AdjustBtn_Up<ADJ_BTN_VDD>},
                   {GUIMSG_COMP_DOWN, b[ADJ_BTN_ATT0], AdjustBtn_Down<ADJ_BTN_ATT0>},
                   {GUIMSG_COMP_UP, b[ADJ_BTN_ATT0], AdjustBtn_Up<ADJ_BTN_ATT0>},
                   {GUIMSG_COMP_DOWN, b[ADJ_BTN_ATT1], AdjustBtn_Down<ADJ_BTN_ATT1>},
                   {GUIMSG_COMP_UP, b[ADJ_BTN_ATT1], AdjustBtn_Up<ADJ_BTN_ATT1>},
                   {GUIMSG_COMP_DOWN, AdjustChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, AdjustChrome.pBtnBack, AdjustBtnBack_Up}});
    // The share's mutex exists from program start and is never made again
    // here: the connect toggle or a worker may hold it.
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usCurrAnalog = 0;
    OPMGUIShare.usCurrWaveLen = 0;
    OPMGUIShare.usStart = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    MarkWindowShown(AdjustChrome);
    return 0;
}

int FrmAdjustExit(void *pWndObj)
{
    pFrmAdjust = static_cast<GUIWINDOW *>(pWndObj);
    // Done before the pictures are destroyed, since the handlers are registered on those pictures.
    ReleaseWindowComponents(pFrmAdjust);
    // A worker's text update takes the same lock, so it cannot run halfway through the release.
    GUIDrawingLock lock;
    DestroyWindowChrome(AdjustChrome);
    DestroyLabelled(pFrmAdjBtn, pFrmAdjLbl, pFrmAdjStr, ADJ_BTN_COUNT);
    DestroyPicture(&pFrmAdjPicInfoBg);
    DestroyLabelled(nullptr, pFrmAdjLblDataInfo, pFrmAdjStrDataInfo, ADJ_SETTINGS);
    return 0;
}

int FrmAdjustPaint(void *)
{
    // Read before the drawing lock is taken, so this window never waits for the share's mutex
    // while it holds up drawing.
    const bool bConnected = FixtureConnected();
    GUIDrawingLock lock;
    PaintChromeTop(AdjustChrome);
    for (int i : {ADJ_BTN_CONNECT, ADJ_BTN_APD, ADJ_BTN_VDD, ADJ_BTN_ATT0, ADJ_BTN_ATT1}) {
        DisplayPicture(pFrmAdjBtn[i]);
        DisplayLabel(pFrmAdjLbl[i]);
    }
    DisplayPicture(pFrmAdjPicInfoBg);
    DisplayLabel(AdjustChrome.pLblInfo);
    // The first lines join Connect to the settings: its right edge is 450 + 105 = 555, and 91 is
    // about the middle of a button at 64 with height 53. The branches at 151, 211 and 271 meet the
    // other three buttons in the same way.
    DrawWhiteLines({{555, 91, 600, 91},
                    {565, 91, 565, 271},
                    {565, 151, 600, 151},
                    {565, 211, 600, 211},
                    {565, 271, 600, 271},
                    {5, 140, 405, 140},
                    {5, 240, 405, 240},
                    {5, 340, 405, 340}});
    for (GUILABEL *pArea : pFrmAdjLblDataInfo)
        DisplayLabel(pArea);
    DisplayPicture(AdjustChrome.pBtnBack);
    if (!bConnected)
        FrmAdjustSetAllBtnEnable(0);
    return 0;
}

int FrmAdjustPause(void *)
{
    return 0;
}
int FrmAdjustResume(void *)
{
    return 0;
}

int FrmAdjustSetInfo(char *pInfo)
{
    return ShowChromeInfo(AdjustChrome, pInfo);
}

// BtnNo counts from 1, unlike usCurrAnalog: 1 fills the first area and 4 the last. A NULL text or
// a number outside 1 to 4 is ignored, and 0 is returned in every case.
int FrmAdjustSetDataInfo(char *pInfo, int BtnNo)
{
    if (pInfo == nullptr || BtnNo < 1 || BtnNo > ADJ_SETTINGS)
        return 0;
    GUIDrawingLock lock;
    // Checked under the lock, because FrmAdjustExit destroys the labels under that same lock.
    if (AdjustChrome.bShown)
        ShowAreaText(&pFrmAdjStrDataInfo[BtnNo - 1], pFrmAdjLblDataInfo[BtnNo - 1], pInfo);
    return 0;
}
