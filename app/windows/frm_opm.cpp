#include "app/windows/frm_opm.h"

#include "app/optical/fixture_connect.h"
#include "app/optical/opm_eeprom_bus.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_temperature.h"
#include "app/shell/window_pattern.h"
#include "app/windows/frm_opm_view.h"
#include "app/windows/opm_fct_checks.h"
#include "app/optical/opm_share.h"
#include "app/shell/window_chrome.h"
#include "app/windows/optical_window.h"
#include "gui/drawing_lock.h"
#include "gui/font.h"

#include <cstdio>

namespace
{

enum OPMButton { OPM_BTN_CONNECT, OPM_BTN_F1, OPM_BTN_F8, OPM_BTN_F9, OPM_BTN_F10, OPM_BTN_COUNT };

struct ButtonPlace {
    unsigned int uiX, uiY;
    const char *strText;
    bool bNeedsFixture; // greyed and deaf while the fixture is not connected
};

const ButtonPlace kButtons[OPM_BTN_COUNT] = {
    {450, 35, "Connect", false},      {600, 35, "Voltage Check", true},
    {600, 95, "Signal chain", true},  {600, 155, "Eeprom Check", false},
    {600, 215, "Temperature", false},
};

WINDOW_CHROME OPMChrome;
GUIWINDOW *pFrmOPM = nullptr;
GUIFONT *pOPMFntRight = nullptr;
GUIFONT *pOPMFntWrong = nullptr;
GUIPICTURE *pOPMBtn[OPM_BTN_COUNT];
GUILABEL *pOPMLbl[OPM_BTN_COUNT];
GUICHAR *pOPMStr[OPM_BTN_COUNT];
GUIPICTURE *pOPMPicDataDispaly = nullptr;
GUILABEL *pOPMLblDataDispaly = nullptr;
GUICHAR *pOPMStrDataDispaly = nullptr;
GUILABEL *pOPMLblAdjustDisplay = nullptr;
GUICHAR *pOPMStrAdjustDisplay = nullptr;
GUILABEL *pOPMLblChannel[OPM_CHANNEL_COUNT];
GUICHAR *pOPMStrChannel[OPM_CHANNEL_COUNT];
GUILABEL *pOPMLblDataLine[OPM_DATA_LINE_COUNT];
GUICHAR *pOPMStrDataLine[OPM_DATA_LINE_COUNT];

bool FixtureConnected()
{
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    MutexUnlock(&OPMGUIShare.mutex);
    return bConnected;
}

GUIFONT *ResultFont(bool bPassed)
{
    return bPassed ? pOPMFntRight : pOPMFntWrong;
}

int FrmOPMSetBtnEnable(OPMButton Button)
{
    return ShowButtonLook(pOPMBtn[Button], pOPMLbl[Button], WINDOW_BTN_ENABLE);
}

int FrmOPMSetBtnDisable(OPMButton Button)
{
    return ShowButtonLook(pOPMBtn[Button], pOPMLbl[Button], WINDOW_BTN_DISABLE);
}

void SetButtonsTouchable(std::initializer_list<OPMButton> Buttons, int iEnable)
{
    for (OPMButton Button : Buttons)
        SetTouchable(pFrmOPM, pOPMBtn[Button], iEnable);
}

// The two buttons that need the fixture.
int FrmOPMSetAllBtnEnable(int iEnable)
{
    SetButtonsTouchable({OPM_BTN_F1, OPM_BTN_F8}, iEnable);
    return 0;
}

// The single-result label over the redrawn panel.
void ShowSingleResult(const char *strText, bool bPassed)
{
    GUIDrawingLock lock;
    ReplaceText(&pOPMStrDataDispaly, strText);
    SetLabelText(pOPMStrDataDispaly, pOPMLblDataDispaly);
    SetLabelFont(ResultFont(bPassed), pOPMLblDataDispaly);
    DisplayPicture(pOPMPicDataDispaly);
    DisplayLabel(pOPMLblDataDispaly);
}

template <OPMButton Button> int OPMBtn_Down(void *, int, void *, int)
{
    return ShowBtn_FuncDown(pOPMBtn[Button], pOPMLbl[Button]);
}

// Opens the fixture port or, when connected, closes it; the buttons that
// need the fixture follow.
int OPMBtnConnect_Up(void *, int, void *, int)
{
    ShowBtn_FuncUp(pOPMBtn[OPM_BTN_CONNECT], pOPMLbl[OPM_BTN_CONNECT]);
    SerialInitThd1(nullptr);
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    if (!bConnected)
        OPMGUIShare.usDoneFlag = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    GUIDrawingLock lock;
    if (bConnected) {
        FrmOPMSetAllBtnEnable(1);
        FrmOPMSetBtnEnable(OPM_BTN_F1);
        FrmOPMSetBtnEnable(OPM_BTN_F8);
    } else {
        FrmOPMSetBtnDisable(OPM_BTN_F1);
        FrmOPMSetBtnDisable(OPM_BTN_F8);
        FrmOPMSetAllBtnEnable(0);
    }
    ShowChromeInfo(OPMChrome, bConnected ? "Connect Success!!!" : "Connect Fail!!!");
    return 0;
}

int OPMBtnF1_Up(void *, int, void *, int)
{
    {
        GUIDrawingLock lock;
        FrmOPMSetBtnDisable(OPM_BTN_F8);
        FrmOPMSetBtnDisable(OPM_BTN_F9);
        FrmOPMSetBtnDisable(OPM_BTN_F10);
        FrmOPMSetAllBtnEnable(0);
        SetButtonsTouchable({OPM_BTN_F9, OPM_BTN_F10}, 0);
        ShowSingleResult("", false);
    }
    OPMFCTShow();
    GUIDrawingLock lock;
    SetButtonsTouchable({OPM_BTN_F9, OPM_BTN_F10}, 1);
    FrmOPMSetAllBtnEnable(1);
    ShowBtn_FuncUp(pOPMBtn[OPM_BTN_F1], pOPMLbl[OPM_BTN_F1]);
    FrmOPMSetBtnEnable(OPM_BTN_F8);
    FrmOPMSetBtnEnable(OPM_BTN_F9);
    FrmOPMSetBtnEnable(OPM_BTN_F10);
    return 0;
}

// After a failed attenuator adjustment the buttons stay disabled: only the
// back button, and Connect, remain.
int OPMBtnF8_Up(void *, int, void *, int)
{
    {
        GUIDrawingLock lock;
        FrmOPMSetBtnDisable(OPM_BTN_F1);
        FrmOPMSetBtnDisable(OPM_BTN_F9);
        FrmOPMSetBtnDisable(OPM_BTN_F10);
        SetButtonsTouchable({OPM_BTN_F1, OPM_BTN_F8, OPM_BTN_F9, OPM_BTN_F10}, 0);
    }
    if (ChnnelMode1() == -1)
        return 0;
    ChnnelMode2();
    ChnnelMode3();
    ChnnelMode4();
    GUIDrawingLock lock;
    SetButtonsTouchable({OPM_BTN_F1, OPM_BTN_F8, OPM_BTN_F9, OPM_BTN_F10}, 1);
    ShowBtn_FuncUp(pOPMBtn[OPM_BTN_F8], pOPMLbl[OPM_BTN_F8]);
    FrmOPMSetBtnEnable(OPM_BTN_F1);
    FrmOPMSetBtnEnable(OPM_BTN_F9);
    FrmOPMSetBtnEnable(OPM_BTN_F10);
    return 0;
}

int OPMBtnF9_Up(void *, int, void *, int)
{
    ShowBtn_FuncUp(pOPMBtn[OPM_BTN_F9], pOPMLbl[OPM_BTN_F9]);
    RecordedStep Step = BeginStep("opm.eeprom");
    const int iResult = OpmEepromCheck();
    Step.outcome = iResult == 0 ? StepOutcome::Pass : StepOutcome::Fail;
    Step.text = iResult == 0 ? "Eeprom Check OK!" : "Eeprom Check Error!";
    RecordStep(Step);
    ShowSingleResult(iResult == 0 ? "Eeprom Check OK!" : "Eeprom Check Error!", iResult == 0);
    return iResult;
}

int OPMBtnF10_Up(void *, int, void *, int)
{
    RecordedStep Step = BeginStep("opm.temperature");
    float fTemperature = 0.0f;
    const bool bRead = GetOpmTemperature(opticFD, &fTemperature) == 0;
    char strText[64];
    snprintf(strText, sizeof(strText), "Temperature = %f", static_cast<double>(fTemperature));
    Step.measurements = {InfoReading("temperature", RecordFloat(fTemperature), "degC")};
    Step.outcome = bRead ? StepOutcome::Info : StepOutcome::Fail;
    Step.text = strText;
    RecordStep(Step);
    GUIDrawingLock lock;
    ShowSingleResult(strText, true);
    ShowBtn_FuncUp(pOPMBtn[OPM_BTN_F10], pOPMLbl[OPM_BTN_F10]);
    return 0;
}

int OPMBtnBack_Up(void *, int, void *, int)
{
    NavigateToOpticalMenu(pFrmOPM);
    return 0;
}

void CreateButtons(bool bConnected)
{
    for (int i = 0; i < OPM_BTN_COUNT; i++) {
        const ButtonPlace &Place = kButtons[i];
        const bool bGreyed = Place.bNeedsFixture && !bConnected;
        pOPMStr[i] = TransString(Place.strText);
        pOPMBtn[i] = CreatePicture(Place.uiX, Place.uiY, 105, 53,
                                   bGreyed ? WINDOW_BTN_DISABLE : WINDOW_BTN_ENABLE);
        pOPMLbl[i] = CreateLabel(Place.uiX, Place.uiY + 9, 95, 53, pOPMStr[i]);
        SetLabelAlign(GUILABEL_ALIGN_CENTER, pOPMLbl[i]);
    }
}

GUILABEL *CreateResultLine(unsigned int uiY, unsigned int uiWidth, unsigned int uiHeight,
                           GUICHAR *&pText)
{
    pText = TransString("");
    return CreateLabel(25, uiY, uiWidth, uiHeight, pText);
}

void CreatePanel()
{
    pOPMPicDataDispaly = CreatePicture(5, 30, 400, 400, "/app/fct/bitmap/frm_dataInfo.bmp");
    pOPMStrDataDispaly = TransString("");
    pOPMLblDataDispaly = CreateLabel(5, 220, 400, 100, pOPMStrDataDispaly);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, pOPMLblDataDispaly);
    pOPMLblAdjustDisplay = CreateResultLine(45, 350, 24, pOPMStrAdjustDisplay);
    for (int i = 0; i < OPM_CHANNEL_COUNT; i++)
        pOPMLblChannel[i] =
            CreateResultLine(90 + 45 * static_cast<unsigned int>(i), 350, 24, pOPMStrChannel[i]);
    for (int i = 0; i < OPM_DATA_LINE_COUNT; i++)
        pOPMLblDataLine[i] =
            CreateResultLine(45 + 19 * static_cast<unsigned int>(i), 370, 19, pOPMStrDataLine[i]);
}

} // namespace

int FrmOPMInit(void *pWndObj)
{
    pFrmOPM = static_cast<GUIWINDOW *>(pWndObj);
    CreateWindowChrome(OPMChrome, pFrmOPM, "OPM FCT", "", WINDOW_DESK_TEST);
    pOPMFntRight = CreateFont(WINDOW_FONT_FILE, 16, 16, 0x00FFFFFF, 0xFFFFFFFF);
    pOPMFntWrong = CreateFont(WINDOW_FONT_FILE, 16, 16, 0xF8A800, 0xFFFFFFFF);
    CreateButtons(FixtureConnected());
    CreatePanel();

    GUIPICTURE **b = pOPMBtn;
    AddWindowComponents(pFrmOPM, {b[OPM_BTN_CONNECT], b[OPM_BTN_F1], b[OPM_BTN_F8], b[OPM_BTN_F9],
                                  b[OPM_BTN_F10], OPMChrome.pBtnBack});
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmOPM, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmOPM, WindowNoAction},
                   {GUIMSG_COMP_DOWN, b[OPM_BTN_CONNECT], OPMBtn_Down<OPM_BTN_CONNECT>},
                   {GUIMSG_COMP_DOWN, b[OPM_BTN_F1], OPMBtn_Down<OPM_BTN_F1>},
                   {GUIMSG_COMP_DOWN, b[OPM_BTN_F8], OPMBtn_Down<OPM_BTN_F8>},
                   {GUIMSG_COMP_DOWN, b[OPM_BTN_F9], OPMBtn_Down<OPM_BTN_F9>},
                   {GUIMSG_COMP_DOWN, b[OPM_BTN_F10], OPMBtn_Down<OPM_BTN_F10>},
                   {GUIMSG_COMP_DOWN, OPMChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, b[OPM_BTN_CONNECT], OPMBtnConnect_Up},
                   {GUIMSG_COMP_UP, b[OPM_BTN_F1], OPMBtnF1_Up},
                   {GUIMSG_COMP_UP, b[OPM_BTN_F8], OPMBtnF8_Up},
                   {GUIMSG_COMP_UP, b[OPM_BTN_F9], OPMBtnF9_Up},
                   {GUIMSG_COMP_UP, b[OPM_BTN_F10], OPMBtnF10_Up},
                   {GUIMSG_COMP_UP, OPMChrome.pBtnBack, OPMBtnBack_Up},
                   {GUIMSG_ERRPROC, pFrmOPM, WindowNoAction}});
    MarkWindowShown(OPMChrome);
    return 0;
}

int FrmOPMExit(void *pWndObj)
{
    pFrmOPM = static_cast<GUIWINDOW *>(pWndObj);
    ReleaseWindowComponents(pFrmOPM);
    GUIDrawingLock lock;
    DestroyWindowChrome(OPMChrome);
    DestroyLabelled(pOPMBtn, pOPMLbl, pOPMStr, OPM_BTN_COUNT);
    DestroyPicture(&pOPMPicDataDispaly);
    DestroyLabels({&pOPMLblDataDispaly, &pOPMLblAdjustDisplay});
    FreeStrings({&pOPMStrDataDispaly, &pOPMStrAdjustDisplay});
    DestroyLabelled(nullptr, pOPMLblChannel, pOPMStrChannel, OPM_CHANNEL_COUNT);
    DestroyLabelled(nullptr, pOPMLblDataLine, pOPMStrDataLine, OPM_DATA_LINE_COUNT);
    DestroyFont(&pOPMFntRight);
    DestroyFont(&pOPMFntWrong);
    return 0;
}

int FrmOPMPaint(void *)
{
    const bool bConnected = FixtureConnected();
    GUIDrawingLock lock;
    PaintChromeTop(OPMChrome);
    for (GUIPICTURE *pButton : pOPMBtn)
        DisplayPicture(pButton);
    for (GUILABEL *pLabel : pOPMLbl)
        DisplayLabel(pLabel);
    for (GUILABEL *pLine : pOPMLblDataLine)
        DisplayLabel(pLine);
    DisplayPicture(pOPMPicDataDispaly);
    DisplayLabel(pOPMLblDataDispaly);
    DisplayLabel(pOPMLblAdjustDisplay);
    for (GUILABEL *pLine : pOPMLblChannel)
        DisplayLabel(pLine);
    PaintChromeBottom(OPMChrome);
    DrawWhiteLines({{555, 61, 600, 61}, {565, 61, 565, 121}, {565, 121, 600, 121}});
    if (!bConnected)
        FrmOPMSetAllBtnEnable(0);
    return 0;
}

int FrmOPMLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmOPMPause(void *)
{
    return 0;
}
int FrmOPMResume(void *)
{
    return 0;
}

int FrmOPMSetInfo(char *pInfo)
{
    return ShowChromeInfo(OPMChrome, pInfo);
}

void OPMShowDataLine(int iLine, const char *strText, bool bPassed)
{
    GUIDrawingLock lock;
    if (!OPMChrome.bShown || iLine < 0 || iLine >= OPM_DATA_LINE_COUNT)
        return;
    SetLabelFont(ResultFont(bPassed), pOPMLblDataLine[iLine]);
    ShowAreaText(&pOPMStrDataLine[iLine], pOPMLblDataLine[iLine], strText);
}

void OPMResetDataLineFonts(void)
{
    GUIDrawingLock lock;
    if (!OPMChrome.bShown)
        return;
    for (GUILABEL *pLine : pOPMLblDataLine)
        SetLabelFont(pOPMFntRight, pLine);
}

void OPMShowResultPanel(void)
{
    GUIDrawingLock lock;
    if (!OPMChrome.bShown)
        return;
    DisplayPicture(pOPMPicDataDispaly);
    for (GUILABEL *pLine : pOPMLblChannel)
        DisplayLabel(pLine);
}

void OPMShowAdjustLine(const char *strText)
{
    GUIDrawingLock lock;
    if (OPMChrome.bShown)
        ShowAreaText(&pOPMStrAdjustDisplay, pOPMLblAdjustDisplay, strText);
}

void OPMShowChannelLine(OPMChannelLine Channel, const char *strText)
{
    GUIDrawingLock lock;
    if (OPMChrome.bShown)
        ShowAreaText(&pOPMStrChannel[Channel], pOPMLblChannel[Channel], strText);
}

void OPMShowChannelVerdict(OPMChannelLine Channel, const char *strText, bool bPassed)
{
    GUIDrawingLock lock;
    if (!OPMChrome.bShown)
        return;
    SetLabelFont(ResultFont(bPassed), pOPMLblChannel[Channel]);
    ShowAreaText(&pOPMStrChannel[Channel], pOPMLblChannel[Channel], strText);
}
