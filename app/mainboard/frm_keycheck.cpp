/*
 * Shows a picture of each front-panel key and knob direction and changes its look as the operator
 * works them. The kKeys table drives everything: its row number indexes the pictures, labels,
 * strings and seen flags alike. Init builds the window and clears the flags, the message handlers
 * set flags and redraw keys, and the Back button records what was seen before it returns to the
 * main-board window.
 */
#include "app/mainboard/frm_keycheck.h"

#include "app/mainboard/frm_mainboard.h"
#include "app/mainboard/mainboard_records.h"
#include "app/shell/window_chrome.h"
#include "app/shell/window_pattern.h"
#include "gui/drawing_lock.h"
#include "gui/keypad.h"

#include <cstdint>
#include <string>

namespace
{

constexpr unsigned int kPressedText = 0x3C3028;
constexpr unsigned long kKnobFlashMsec = 100;

// The families of key pictures: "<family>_press.bmp" and
// "<family>_unpress.bmp" in the bitmap folder.
enum KeyFamily { FAMILY_ENTER, FAMILY_KEY, FAMILY_UP, FAMILY_DOWN, FAMILY_LEFT, FAMILY_RIGHT };
// Indexed by KeyFamily, so the order must match the enum; the names become part of the bitmap file
// names.
const char *const kFamilyName[] = {"enter", "key", "up", "down", "left", "right"};

struct GUIAREA {
    unsigned int x, y, w, h;
};

// One row per key: where its picture and label go, which picture family it uses and which key code
// lights it.
struct KeyPlace {
    const char *strText;
    GUIAREA Picture;
    KeyFamily Family;
    GUIAREA Label;
    unsigned int uiKeyCode; // 0: a knob direction, not a key
};

// In the order of creation, painting and the component list.
const KeyPlace kKeys[] = {
    {"Menu", {30, 50, 120, 60}, FAMILY_ENTER, {20, 60, 100, 50}, GUIKEY_MENU},
    {"F1", {30, 150, 120, 60}, FAMILY_ENTER, {20, 160, 100, 50}, GUIKEY_F1},
    {"F2", {30, 250, 120, 60}, FAMILY_ENTER, {20, 260, 100, 50}, GUIKEY_F2},
    {"F3", {30, 350, 120, 60}, FAMILY_ENTER, {20, 360, 100, 50}, GUIKEY_F3},
    {"F4", {140, 50, 120, 60}, FAMILY_ENTER, {130, 60, 100, 50}, GUIKEY_F4},
    {"F5", {140, 150, 120, 60}, FAMILY_ENTER, {130, 160, 100, 50}, GUIKEY_F5},
    {"Esc", {140, 250, 120, 60}, FAMILY_ENTER, {130, 260, 100, 50}, GUIKEY_ESC},
    {"File", {140, 350, 120, 60}, FAMILY_ENTER, {130, 360, 100, 50}, GUIKEY_FILE},
    {"Scale", {280, 50, 120, 60}, FAMILY_ENTER, {270, 60, 100, 50}, GUIKEY_SCALE},
    {"Setup", {400, 50, 120, 60}, FAMILY_ENTER, {390, 60, 100, 50}, GUIKEY_SETUP},
    {"Realt", {280, 350, 120, 60}, FAMILY_ENTER, {270, 360, 100, 50}, GUIKEY_REALT},
    {"Avg", {400, 350, 120, 60}, FAMILY_ENTER, {390, 360, 100, 50}, GUIKEY_AVG},
    {"Up", {355, 130, 70, 70}, FAMILY_UP, {340, 140, 80, 50}, GUIKEY_UP},
    {"Down", {355, 275, 70, 70}, FAMILY_DOWN, {340, 284, 80, 50}, GUIKEY_DOWN},
    {"Left", {285, 200, 70, 70}, FAMILY_LEFT, {268, 208, 80, 50}, GUIKEY_LEFT},
    {"Right", {425, 200, 70, 70}, FAMILY_RIGHT, {410, 208, 80, 50}, GUIKEY_RIGHT},
    {"Enter", {355, 200, 70, 70}, FAMILY_KEY, {340, 208, 80, 50}, GUIKEY_ENTER},
    {"Knob", {620, 200, 70, 70}, FAMILY_KEY, {605, 208, 80, 50}, GUIKEY_KNOB},
    {"Clock", {690, 200, 70, 70}, FAMILY_RIGHT, {675, 208, 80, 50}, 0},
    {"Anti", {550, 200, 70, 70}, FAMILY_LEFT, {535, 208, 80, 50}, 0},
};
constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
// The knob directions have no key code and are found by position: with 20 rows, Clock is row 18
// and Anti row 19. New keys must go in above these two rows.
constexpr int kClock = kKeyCount - 2;
constexpr int kAnti = kKeyCount - 1;

GUIWINDOW *pFrmKeyCheck = nullptr;
WINDOW_CHROME KeyCheckChrome;
// Parallel arrays, one entry per kKeys row; Init fills them and Exit destroys them together.
GUIPICTURE *pKeyCheckBtn[kKeyCount] = {};
GUILABEL *pKeyCheckLbl[kKeyCount] = {};
GUICHAR *pKeyCheckStr[kKeyCount] = {};

std::string KeyBitmap(KeyFamily Family, bool bPressed)
{
    return std::string("/app/fct/bitmap/") + kFamilyName[Family] +
           (bPressed ? "_press.bmp" : "_unpress.bmp");
}

// The pressed look: the family's "_press" picture, the label in dark
// brown; released: the "_unpress" picture, the label in the font's colour.
void ShowKeyLook(int iKey, bool bPressed)
{
    // The picture is drawn before the label because the two areas overlap; the other way round the
    // picture would cover the text.
    SetPictureBitmap(KeyBitmap(kKeys[iKey].Family, bPressed).c_str(), pKeyCheckBtn[iKey]);
    DisplayPicture(pKeyCheckBtn[iKey]);
    if (bPressed)
        DisplayLabelInColour(pKeyCheckLbl[iKey], kPressedText);
    else
        DisplayLabel(pKeyCheckLbl[iKey]);
}

// The key whose picture shows `uiKeyCode`, or -1.
int KeyOfCode(unsigned int uiKeyCode)
{
    // Code 0 is skipped, so a message carrying 0 gives -1 rather than matching the Clock row.
    for (int i = 0; i < kKeyCount; i++)
        if (kKeys[i].uiKeyCode != 0 && kKeys[i].uiKeyCode == uiKeyCode)
            return i;
    return -1;
}

// What the operator tried since the window opened, for the unit's record.
bool bKeySeen[kKeyCount] = {};
// Set by Init, so the recorded step covers the whole time the window was open.
uint64_t ulKeyCheckStartedUs = 0;

// Sorts the key names into seen and missing and records both lists with their counts. The outcome
// is Pass when nothing is missing and Info otherwise: with 18 of the 20 rows tried, "missing" is 2
// and the step is Info, not a failure.
void RecordKeysSeen()
{
    RecordedStep Step = BeginStep("mb.keys");
    // Replaces the start time because BeginStep is called here, at the end of the check.
    Step.started_us = ulKeyCheckStartedUs;
    RecordJson Seen = RecordJson::array(), Missing = RecordJson::array();
    for (int i = 0; i < kKeyCount; i++)
        (bKeySeen[i] ? Seen : Missing).push_back(kKeys[i].strText);
    Step.measurements = {InfoReading("seen", static_cast<double>(Seen.size()), "count"),
                         InfoReading("missing", static_cast<double>(Missing.size()), "count")};
    Step.outcome = Missing.empty() ? StepOutcome::Pass : StepOutcome::Info;
    Step.data = {{"seen", Seen}, {"missing", Missing}};
    RecordStep(Step);
}

// The key code travels in the pointer value itself, so the pointer is converted and must not be
// dereferenced.
unsigned int KeyCodeOf(void *pInArg)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(pInArg));
}

// Marks the key as seen and shows it pressed until KeyCheckWndKey_Up restores it. A repeated press
// changes nothing more, and a code without a picture is ignored.
int KeyCheckWndKey_Down(void *pInArg, int, void *, int)
{
    const int iKey = KeyOfCode(KeyCodeOf(pInArg));
    if (iKey >= 0) {
        bKeySeen[iKey] = true;
        ShowKeyLook(iKey, true);
    }
    return 0;
}

int KeyCheckWndKey_Up(void *pInArg, int, void *, int)
{
    const int iKey = KeyOfCode(KeyCodeOf(pInArg));
    if (iKey >= 0)
        ShowKeyLook(iKey, false);
    return 0;
}

// A knob step arrives as one message with no release to follow, so the pressed look is held here
// for 100 ms and then undone. The handler blocks for that time.
void FlashKnob(int iKey)
{
    bKeySeen[iKey] = true;
    ShowKeyLook(iKey, true);
    MsecSleep(kKnobFlashMsec);
    ShowKeyLook(iKey, false);
}

int KeyCheckWndKnob_Clock(void *, int, void *, int)
{
    FlashKnob(kClock);
    return 0;
}

int KeyCheckWndKnob_Anti(void *, int, void *, int)
{
    FlashKnob(kAnti);
    return 0;
}

int KeyCheckBtnBack_Up(void *, int, void *, int)
{
    // Recorded before navigating away, while the flags and the start time still belong to this
    // visit; the next Init resets both.
    RecordKeysSeen();
    NavigateToWindow(pFrmKeyCheck, FrmMainBoardInit, FrmMainBoardExit, FrmMainBoardPaint,
                     FrmMainBoardLoop);
    return 0;
}

} // namespace

int FrmKeyCheckInit(void *pWndObj)
{
    pFrmKeyCheck = static_cast<GUIWINDOW *>(pWndObj);
    // The flags outlive the window, so keys tried on an earlier visit would otherwise count in
    // this one.
    for (bool &bSeen : bKeySeen)
        bSeen = false;
    ulKeyCheckStartedUs = RecordNowUs();
    // The labels created below take these strings, so they have to be made first.
    for (int i = 0; i < kKeyCount; i++)
        pKeyCheckStr[i] = TransString(kKeys[i].strText);
    // The keys speak for themselves: no info line.
    CreateWindowChrome(KeyCheckChrome, pFrmKeyCheck, "Key Check", nullptr, WINDOW_DESK_TEST);
    for (int i = 0; i < kKeyCount; i++) {
        const KeyPlace &Key = kKeys[i];
        // Each key starts with its released picture, the look that ShowKeyLook returns to.
        pKeyCheckBtn[i] = CreatePicture(Key.Picture.x, Key.Picture.y, Key.Picture.w, Key.Picture.h,
                                        KeyBitmap(Key.Family, false).c_str());
        pKeyCheckLbl[i] =
            CreateLabel(Key.Label.x, Key.Label.y, Key.Label.w, Key.Label.h, pKeyCheckStr[i]);
        SetLabelAlign(GUILABEL_ALIGN_CENTER, pKeyCheckLbl[i]);
    }

    // The entries are written out one by one, so a row added to kKeys needs an entry here too. The
    // Back button belongs to the chrome and comes last.
    GUIPICTURE **k = pKeyCheckBtn;
    AddWindowComponents(pFrmKeyCheck,
                        {k[0],  k[1],  k[2],  k[3],  k[4],  k[5],  k[6],
                         k[7],  k[8],  k[9],  k[10], k[11], k[12], k[13],
                         k[14], k[15], k[16], k[17], k[18], k[19], KeyCheckChrome.pBtnBack});
    // Handlers are bound to the window for keys and knob, and to the button itself for Back, so
    // the chrome must exist by now.
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmKeyCheck, KeyCheckWndKey_Down},
                   {GUIMSG_KEY_UP, pFrmKeyCheck, KeyCheckWndKey_Up},
                   {GUIMSG_KNOB_CLOCK, pFrmKeyCheck, KeyCheckWndKnob_Clock},
                   {GUIMSG_KNOB_ANTI, pFrmKeyCheck, KeyCheckWndKnob_Anti},
                   {GUIMSG_COMP_DOWN, KeyCheckChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, KeyCheckChrome.pBtnBack, KeyCheckBtnBack_Up},
                   {GUIMSG_ERRPROC, pFrmKeyCheck, WindowNoAction}});
    MarkWindowShown(KeyCheckChrome);
    return 0;
}

int FrmKeyCheckExit(void *pWndObj)
{
    pFrmKeyCheck = static_cast<GUIWINDOW *>(pWndObj);
    // The components leave the window before the pictures and labels behind them are destroyed;
    // the drawing lock is then held while they go.
    ReleaseWindowComponents(pFrmKeyCheck);
    GUIDrawingLock lock;
    DestroyWindowChrome(KeyCheckChrome);
    DestroyLabelled(pKeyCheckBtn, pKeyCheckLbl, pKeyCheckStr, kKeyCount);
    return 0;
}

int FrmKeyCheckPaint(void *)
{
    GUIDrawingLock lock;
    PaintChromeTop(KeyCheckChrome);
    // All pictures first, then all labels, so that no picture covers a text.
    for (GUIPICTURE *pBtn : pKeyCheckBtn)
        DisplayPicture(pBtn);
    for (GUILABEL *pLbl : pKeyCheckLbl)
        DisplayLabel(pLbl);
    PaintChromeBottom(KeyCheckChrome);
    return 0;
}

// Nothing here is periodic, so the loop is switched off as in every other
// window rather than left cycling.
int FrmKeyCheckLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmKeyCheckPause(void *)
{
    return 0;
}
int FrmKeyCheckResume(void *)
{
    return 0;
}
