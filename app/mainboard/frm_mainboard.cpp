/*
 * Builds, paints and tears down the main-board test window, and gives the checks the functions
 * they use to show results. The kButtons table ties each button to its place, text and handlers:
 * touching it draws the pressed look, releasing it runs the check. A check raises the shield to
 * hold off touches, writes its text through the MainBoardShow or MainBoardDraw functions and
 * lowers the shield again. Pictures, labels and strings live in arrays indexed by MainBoardButton,
 * filled by Init and emptied by Exit.
 */
#include "app/mainboard/frm_mainboard.h"

#include "app/mainboard/frm_keycheck.h"
#include "app/mainboard/mainboard_checks.h"
#include "app/mainboard/mainboard_view.h"
#include "app/optical/fixture_connect.h"
#include "app/shell/frm_main.h"
#include "app/shell/window_chrome.h"
#include "app/shell/window_pattern.h"
#include "app/optical/opm_share.h"
#include "gui/drawing_lock.h"
#include "gui/font.h"

namespace
{

constexpr unsigned int kPassColour = 0x00FFFFFF;
constexpr unsigned int kFailColour = 0xF8A800;
constexpr unsigned int kNoBackground = 0xFFFFFFFF;
// Layer given to the shield picture, which must lie above the buttons to take their touches.
constexpr int kShieldLayer = 10;

// Buttons are 105 x 53; their label, 95 x 53 and centred, lies 5 px right
// of and 9 px below the button's corner.
constexpr unsigned int kBtnWidth = 105, kBtnHeight = 53;
constexpr unsigned int kLblDx = 5, kLblDy = 9, kLblWidth = 95, kLblHeight = 53;

int MainBoardBtnF4_Up(void *, int, void *, int);
int MainBoardBtnF11_Up(void *, int, void *, int);

// A handler gets no button number that it uses, so the button is a template argument and each one
// has its own function.
template <MainBoardButton Button> int ButtonDown(void *, int, void *, int)
{
    MainBoardButtonPressed(Button);
    return 0;
}

// For buttons with no check behind them: the release just undoes what ButtonDown drew.
template <MainBoardButton Button> int ReleasedLookOnly(void *, int, void *, int)
{
    MainBoardButtonReleased(Button);
    return 0;
}

// One row of the button table. fnDown is called on touch and fnUp on release; the work of a button
// is in fnUp.
struct ButtonPlace {
    unsigned int uiX, uiY;
    const char *strText;
    MSGFUNC fnDown;
    MSGFUNC fnUp;
};

// In MainBoardButton order: F1 to F7, F11 to F71, F12 to F52.
const ButtonPlace kButtons[MB_BTN_COUNT] = {
    {600, 35, "Voltage Check", ButtonDown<MB_BTN_F1>, MainBoardBtnF1_Up},
    {600, 95, "ADC", ButtonDown<MB_BTN_F2>, MainBoardBtnF2_Up},
    {435, 155, "Arm Eeprom", ButtonDown<MB_BTN_F3>, MainBoardBtnF3_Up},
    {435, 215, "Key Check", ButtonDown<MB_BTN_F4>, MainBoardBtnF4_Up},
    {435, 275, "Speaker Check", ButtonDown<MB_BTN_F5>, MainBoardBtnF5_Up},
    {435, 335, "USB Check", ButtonDown<MB_BTN_F6>, MainBoardBtnF6_Up},
    {435, 395, "", ButtonDown<MB_BTN_F7>, WindowNoAction},
    {435, 64, "Connect", ButtonDown<MB_BTN_F11>, MainBoardBtnF11_Up},
    {650, 95, "", ButtonDown<MB_BTN_F21>, ReleasedLookOnly<MB_BTN_F21>},
    {555, 155, "FPGA DDR", ButtonDown<MB_BTN_F31>, MainBoardBtnF31_Up},
    {555, 215, "Visible Check", ButtonDown<MB_BTN_F41>, MainBoardBtnF41_Up},
    {555, 275, "battery voltage", ButtonDown<MB_BTN_F51>, MainBoardBtnF51_Up},
    {555, 335, "RTC", ButtonDown<MB_BTN_F61>, MainBoardBtnF61_Up},
    {555, 395, "SDcard Check", ButtonDown<MB_BTN_F71>, MainBoardBtnF71_Up},
    {675, 155, "", ButtonDown<MB_BTN_F12>, ReleasedLookOnly<MB_BTN_F12>},
    {675, 215, "", ButtonDown<MB_BTN_F22>, ReleasedLookOnly<MB_BTN_F22>},
    {675, 275, "", ButtonDown<MB_BTN_F32>, ReleasedLookOnly<MB_BTN_F32>},
    {675, 335, "", ButtonDown<MB_BTN_F42>, ReleasedLookOnly<MB_BTN_F42>},
    {675, 395, "Auto", ButtonDown<MB_BTN_F52>, MainBoardBtnF52_Up},
};

// The buttons that need the fixture.
constexpr MainBoardButton kFixtureButtons[] = {MB_BTN_F1, MB_BTN_F2, MB_BTN_F52};

GUIWINDOW *pFrmMainBoard = nullptr;
WINDOW_CHROME MainBoardChrome;
// A picture over the whole window without a bitmap; while touchable it takes the touches meant for
// the buttons.
GUIPICTURE *pMainBoardShield = nullptr;
GUIPICTURE *pMainBoardPicDataDispaly = nullptr;

// Three parallel arrays indexed by MainBoardButton, in the same order as kButtons.
GUIPICTURE *pMainBoardBtn[MB_BTN_COUNT] = {};
GUILABEL *pMainBoardLbl[MB_BTN_COUNT] = {};
GUICHAR *pMainBoardStr[MB_BTN_COUNT] = {};

// The numbered result lines that the automatic run fills; index k is the line number in the
// functions at the end.
GUILABEL *pMainBoardLblDataLine[kMainBoardResultLines] = {};
GUICHAR *pMainBoardStrDataLine[kMainBoardResultLines] = {};
// The single large result text that most checks share. The SD card check has its own label,
// pMainBoardLblDataDispaly, at the same place.
GUILABEL *pMainBoardLblVisibleEeprom = nullptr;
GUICHAR *pMainBoardStrVisibleEeprom = nullptr;
GUILABEL *pMainBoardLblDataDispaly = nullptr;
GUICHAR *pMainBoardStrDataDispaly = nullptr;

// Owned by this window: created in Init before any label can use them and destroyed in Exit after
// the labels.
GUIFONT *pMainBoardFntRight = nullptr;
GUIFONT *pMainBoardFntWrong = nullptr;

GUIFONT *FontOf(ResultFont Font)
{
    return Font == ResultFont::Pass ? pMainBoardFntRight : pMainBoardFntWrong;
}

bool FixtureConnected()
{
    return OPMGUIShare.usIsConnect != 0;
}

// Shortens the three-argument SetTouchable by supplying this window, so pFrmMainBoard must be set
// before the first call.
void SetTouchable(GUIPICTURE *pPicture, bool bTouchable)
{
    SetTouchable(pFrmMainBoard, pPicture, bTouchable ? 1 : 0);
}

int MainBoardBtnBack_Up(void *, int, void *, int)
{
    NavigateToWindow(pFrmMainBoard, FrmMainInit, FrmMainExit, FrmMainPaint, FrmMainLoop);
    return 0;
}

// The shield stays up while the window changes, so a second touch cannot start another check in
// between.
int MainBoardBtnF4_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MainBoardButtonReleased(MB_BTN_F4);
    NavigateToWindow(pFrmMainBoard, FrmKeyCheckInit, FrmKeyCheckExit, FrmKeyCheckPaint,
                     FrmKeyCheckLoop);
    MainBoardShield(false);
    return 0;
}

// Connects the fixture, or disconnects it when it is connected, and makes
// the buttons that need it available or not.
int MainBoardBtnF11_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    // Called directly rather than as a thread; its outcome is read below from usIsConnect.
    SerialInitThd2(nullptr);
    // The connection state is read and acted on under one lock, so the three buttons and
    // usDoneFlag all follow the same value.
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    // Look and touchability are separate settings and both must change: a button that is merely
    // greyed would still take touches.
    for (MainBoardButton Button : kFixtureButtons) {
        if (bConnected) {
            SetTouchable(pMainBoardBtn[Button], true);
            FrmMainBoardSetBtnEnable(pMainBoardBtn[Button], pMainBoardLbl[Button]);
        } else {
            FrmMainBoardSetBtnDisable(pMainBoardBtn[Button], pMainBoardLbl[Button]);
            SetTouchable(pMainBoardBtn[Button], false);
        }
    }
    if (!bConnected)
        OPMGUIShare.usDoneFlag = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    ShowChromeInfo(MainBoardChrome, bConnected ? "Connect success!!!" : "Connect fail!!!");
    MainBoardButtonReleased(MB_BTN_F11);
    MainBoardShield(false);
    return 0;
}

GUIFONT *CreateResultFont(unsigned int uiColour)
{
    return CreateFont(WINDOW_FONT_FILE, 16, 16, uiColour, kNoBackground);
}

void CreateButtons()
{
    for (int i = 0; i < MB_BTN_COUNT; i++) {
        const ButtonPlace &Place = kButtons[i];
        // Buttons start with the available look, except F7, which is greyed for good, and the
        // fixture buttons, which are greyed while no fixture is connected. This sets the look
        // alone; FrmMainBoardPaint takes away the touches.
        const char *strBitmap = WINDOW_BTN_ENABLE;
        if (i == MB_BTN_F7)
            strBitmap = WINDOW_BTN_DISABLE;
        for (MainBoardButton Button : kFixtureButtons)
            if (i == Button && !FixtureConnected())
                strBitmap = WINDOW_BTN_DISABLE;
        pMainBoardStr[i] = TransString(Place.strText);
        pMainBoardBtn[i] = CreatePicture(Place.uiX, Place.uiY, kBtnWidth, kBtnHeight, strBitmap);
        // Example: the ADC button at (600, 95) gets its label at (605, 104).
        pMainBoardLbl[i] = CreateLabel(Place.uiX + kLblDx, Place.uiY + kLblDy, kLblWidth,
                                       kLblHeight, pMainBoardStr[i]);
        SetLabelAlign(GUILABEL_ALIGN_CENTER, pMainBoardLbl[i]);
    }
    // F21 starts at x 650 in the same row as the ADC button, which spans x 600 to 705, so the two
    // would overlap; its picture and label are disabled.
    SetPictureEnable(0, pMainBoardBtn[MB_BTN_F21]);
    SetLabelEnable(0, pMainBoardLbl[MB_BTN_F21]);
}

void CreateDataArea()
{
    pMainBoardStrVisibleEeprom = TransString("");
    pMainBoardLblVisibleEeprom = CreateLabel(60, 220, 300, 100, pMainBoardStrVisibleEeprom);
    pMainBoardPicDataDispaly = CreatePicture(20, 30, 400, 400, "/app/fct/bitmap/frm_dataInfo.bmp");
    // Created without text: its string stays null until MainBoardShowSdCardResult first sets it.
    pMainBoardLblDataDispaly = CreateLabel(60, 220, 300, 100, nullptr);
    for (int k = 0; k < kMainBoardResultLines; k++) {
        pMainBoardStrDataLine[k] = TransString("");
        pMainBoardLblDataLine[k] = CreateLabel(25, 35 + 20 * static_cast<unsigned int>(k), 390, 20,
                                               pMainBoardStrDataLine[k]);
    }
}

void LoginWindowHandlers()
{
    // Front-panel keys do nothing in this window; leaving it goes through the Back button.
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmMainBoard, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmMainBoard, WindowNoAction},
                   {GUIMSG_COMP_DOWN, MainBoardChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, MainBoardChrome.pBtnBack, MainBoardBtnBack_Up},
                   {GUIMSG_ERRPROC, pFrmMainBoard, WindowNoAction}});
    // The handlers are attached to the pictures themselves, so CreateButtons must have run.
    for (int i = 0; i < MB_BTN_COUNT; i++)
        LoginHandlers({{GUIMSG_COMP_DOWN, pMainBoardBtn[i], kButtons[i].fnDown},
                       {GUIMSG_COMP_UP, pMainBoardBtn[i], kButtons[i].fnUp}});
}

// The list is spelled out, so a new button needs an entry here besides its enum value and its
// kButtons row.
void AddWindowButtons()
{
    GUIPICTURE **b = pMainBoardBtn;
    AddWindowComponents(pFrmMainBoard,
                        {pMainBoardShield, b[MB_BTN_F1],  b[MB_BTN_F2],  b[MB_BTN_F3],
                         b[MB_BTN_F4],     b[MB_BTN_F5],  b[MB_BTN_F6],  b[MB_BTN_F7],
                         b[MB_BTN_F11],    b[MB_BTN_F21], b[MB_BTN_F31], b[MB_BTN_F41],
                         b[MB_BTN_F51],    b[MB_BTN_F61], b[MB_BTN_F71], MainBoardChrome.pBtnBack,
                         b[MB_BTN_F12],    b[MB_BTN_F22], b[MB_BTN_F32], b[MB_BTN_F42],
                         b[MB_BTN_F52]});
}

// The lines that tie the connect button to the two fixture buttons.
void DrawConnectBracket()
{
    // The bracket follows the button table: Connect ends at x 435 + 105 = 540, and the fixture
    // buttons begin at x 600. The heights 61 and 121 are 26 px below the tops at 35 and 95, the
    // middle of a 53 px button. Moving a button means changing these numbers.
    DrawWhiteLines(
        {{540, 90, 560, 90}, {560, 61, 560, 121}, {560, 61, 600, 61}, {560, 121, 600, 121}});
}

} // namespace

int FrmMainBoardInit(void *pWndObj)
{
    pFrmMainBoard = static_cast<GUIWINDOW *>(pWndObj);

    pMainBoardFntWrong = CreateResultFont(kFailColour);
    pMainBoardFntRight = CreateResultFont(kPassColour);

    CreateWindowChrome(MainBoardChrome, pFrmMainBoard, "Mainboard FCT", "K750 Mainboard FCT !",
                       WINDOW_DESK_TEST);
    // 800 x 480 covers every button. Its layer can be set only if the picture was created.
    pMainBoardShield = CreatePicture(0, 0, 800, 480, nullptr);
    if (pMainBoardShield != nullptr)
        pMainBoardShield->Visible.iLayer = kShieldLayer;
    CreateButtons();
    CreateDataArea();

    // Components and handlers refer to the chrome, the shield and the button pictures, so they
    // come after all of those are created.
    AddWindowButtons();
    LoginWindowHandlers();
    MarkWindowShown(MainBoardChrome);
    return 0;
}

int FrmMainBoardExit(void *pWndObj)
{
    pFrmMainBoard = static_cast<GUIWINDOW *>(pWndObj);
    // The window gives up its components first; only then are the objects destroyed, under the
    // drawing lock.
    ReleaseWindowComponents(pFrmMainBoard);
    GUIDrawingLock lock;
    DestroyWindowChrome(MainBoardChrome);
    DestroyPictures({&pMainBoardShield, &pMainBoardPicDataDispaly});
    DestroyLabels({&pMainBoardLblVisibleEeprom, &pMainBoardLblDataDispaly});
    FreeStrings({&pMainBoardStrVisibleEeprom, &pMainBoardStrDataDispaly});
    DestroyLabelled(pMainBoardBtn, pMainBoardLbl, pMainBoardStr, MB_BTN_COUNT);
    // The result lines have labels and strings but no pictures, hence the null first argument.
    DestroyLabelled(nullptr, pMainBoardLblDataLine, pMainBoardStrDataLine, kMainBoardResultLines);
    DestroyFont(&pMainBoardFntRight);
    DestroyFont(&pMainBoardFntWrong);
    return 0;
}

int FrmMainBoardPaint(void *pWndObj)
{
    pFrmMainBoard = static_cast<GUIWINDOW *>(pWndObj);
    PaintChromeTop(MainBoardChrome);
    // Buttons before labels, so that the texts end up on top.
    for (GUIPICTURE *pBtn : pMainBoardBtn)
        DisplayPicture(pBtn);
    for (GUILABEL *pLbl : pMainBoardLbl)
        DisplayLabel(pLbl);
    DrawConnectBracket();
    // Applied at each paint because CreateButtons sets just the greyed look; without it the three
    // fixture buttons would take touches while nothing is connected.
    if (!FixtureConnected())
        for (MainBoardButton Button : kFixtureButtons)
            SetTouchable(pMainBoardBtn[Button], false);
    for (GUILABEL *pLine : pMainBoardLblDataLine)
        DisplayLabel(pLine);
    DisplayPicture(pMainBoardPicDataDispaly);
    DisplayLabel(pMainBoardLblDataDispaly);
    PaintChromeBottom(MainBoardChrome);
    DisplayLabel(pMainBoardLblVisibleEeprom);
    // F7 has no check, so it is made untouchable whatever the fixture's state.
    SetTouchable(pMainBoardBtn[MB_BTN_F7], false);
    // The last step of painting: the window accepts touches from here on.
    MainBoardShield(false);
    return 0;
}

int FrmMainBoardLoop(void *pWndObj)
{
    // Nothing in this window is periodic, so its loop is turned off on the first pass.
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmMainBoardPause(void *)
{
    return 0;
}
int FrmMainBoardResume(void *)
{
    return 0;
}

int FrmMainBoardSetInfo(char *pInfo)
{
    return ShowChromeInfo(MainBoardChrome, pInfo);
}

int FrmMainBoardSetBtnEnable(GUIPICTURE *pObjBtn, GUILABEL *pObjLbl)
{
    ShowButtonLook(pObjBtn, pObjLbl, WINDOW_BTN_ENABLE);
    return 0;
}

int FrmMainBoardSetBtnDisable(GUIPICTURE *pObjBtn, GUILABEL *pObjLbl)
{
    ShowButtonLook(pObjBtn, pObjLbl, WINDOW_BTN_DISABLE);
    return 0;
}

// A plain switch, not a counter: one call with false lowers the shield however often it was
// raised. A check that calls another check must therefore raise it again afterwards.
void MainBoardShield(bool bOn)
{
    SetTouchable(pMainBoardShield, bOn);
}

void MainBoardButtonPressed(MainBoardButton Button)
{
    ShowBtn_FuncDown(pMainBoardBtn[Button], pMainBoardLbl[Button]);
}

void MainBoardButtonReleased(MainBoardButton Button)
{
    ShowBtn_FuncUp(pMainBoardBtn[Button], pMainBoardLbl[Button]);
}

void MainBoardShowDataFrame()
{
    DisplayPicture(pMainBoardPicDataDispaly);
}

// Shows one text in the shared result label. The text is replaced first and the label pointed at
// the new string; then the frame is redrawn to wipe what was there, and the label drawn on top.
void MainBoardShowResult(const char *strText, ResultFont Font)
{
    ReplaceText(&pMainBoardStrVisibleEeprom, strText);
    SetLabelText(pMainBoardStrVisibleEeprom, pMainBoardLblVisibleEeprom);
    SetLabelFont(FontOf(Font), pMainBoardLblVisibleEeprom);
    MainBoardShowDataFrame();
    DisplayLabel(pMainBoardLblVisibleEeprom);
}

// The same steps as MainBoardShowResult, but on the SD card check's own label and string.
void MainBoardShowSdCardResult(const char *strText, ResultFont Font)
{
    ReplaceText(&pMainBoardStrDataDispaly, strText);
    SetLabelText(pMainBoardStrDataDispaly, pMainBoardLblDataDispaly);
    SetLabelFont(FontOf(Font), pMainBoardLblDataDispaly);
    MainBoardShowDataFrame();
    DisplayLabel(pMainBoardLblDataDispaly);
}

// The font is set before the text is shown, so the line appears at once in its verdict's colour.
// As in the line functions below, k must be at least 0 and less than kMainBoardResultLines.
void MainBoardShowResultLine(int k, const char *strText, ResultFont Font)
{
    SetLabelFont(FontOf(Font), pMainBoardLblDataLine[k]);
    ShowAreaText(&pMainBoardStrDataLine[k], pMainBoardLblDataLine[k], strText);
}

// Leaves the frame alone, so a caller that wants a clean area calls MainBoardShowDataFrame once
// and then draws its lines.
void MainBoardDrawResultLine(int k, const char *strText, ResultFont Font)
{
    SetLabelFont(FontOf(Font), pMainBoardLblDataLine[k]);
    ReplaceText(&pMainBoardStrDataLine[k], strText);
    SetLabelText(pMainBoardStrDataLine[k], pMainBoardLblDataLine[k]);
    DisplayLabel(pMainBoardLblDataLine[k]);
}

// Draws the line again with the text and font it already has, for when the frame was painted over
// it.
void MainBoardRedrawResultLine(int k)
{
    DisplayLabel(pMainBoardLblDataLine[k]);
}

// Changes the font without drawing, so the colour on the screen stays until the line is next
// displayed.
void MainBoardSetResultLineFont(int k, ResultFont Font)
{
    SetLabelFont(FontOf(Font), pMainBoardLblDataLine[k]);
}
