/*
 * Builds, paints and tears down the main menu, whose two icons lead to the optical windows and the
 * main-board windows. Pressing an icon swaps in its pressed bitmap; releasing it restores the
 * normal one and passes the chosen window's Init, Exit, Paint and Loop functions to
 * NavigateToWindow. Init fills the pointers shared by the handlers, Paint and Exit, so it has to
 * run before them.
 */
#include "app/shell/frm_main.h"

#include "app/mainboard/frm_mainboard.h"
#include "app/records/unit_records.h"
#include "app/shell/window_chrome.h"
#include "app/shell/window_pattern.h"
#include "app/windows/frm_optical_main.h"
#include "app/optical/opm_share.h"
#include "gui/drawing_lock.h"

#include <cstdio>

namespace
{

constexpr const char *kBitmapDirectory = "/app/fct/bitmap/";
constexpr const char *kOpticalIcon = "/app/fct/bitmap/ico_1.bmp";
constexpr const char *kOpticalIconPressed = "/app/fct/bitmap/ico_1_press.bmp";
constexpr const char *kMainBoardIcon = "/app/fct/bitmap/ico_2.bmp";
constexpr const char *kMainBoardIconPressed = "/app/fct/bitmap/ico_2_press.bmp";

GUIWINDOW *pFrmMain = nullptr;
WINDOW_CHROME MainChrome;
GUIPICTURE *pMainIcoWnd2 = nullptr;
GUIPICTURE *pMainIcoWnd5 = nullptr;
GUILABEL *pMainLblWnd2 = nullptr;
GUILABEL *pMainLblWnd5 = nullptr;

GUICHAR *pMainStrWnd2 = nullptr;
GUICHAR *pMainStrWnd5 = nullptr;

int MainIcoWnd2_Down(void *, int, void *, int)
{
    return ShowIcon_Down(pMainIcoWnd2, pMainLblWnd2, kOpticalIconPressed);
}

int MainIcoWnd2_Up(void *, int, void *, int)
{
    // The normal look goes back before navigating, while the picture and label still exist:
    // FrmMainExit destroys both.
    ShowIcon_Up(pMainIcoWnd2, pMainLblWnd2, kOpticalIcon);
    NavigateToWindow(pFrmMain, FrmOpticalMainInit, FrmOpticalMainExit, FrmOpticalMainPaint,
                     FrmOpticalMainLoop);
    return 0;
}

int MainIcoWnd5_Down(void *, int, void *, int)
{
    return ShowIcon_Down(pMainIcoWnd5, pMainLblWnd5, kMainBoardIconPressed);
}

int MainIcoWnd5_Up(void *, int, void *, int)
{
    ShowIcon_Up(pMainIcoWnd5, pMainLblWnd5, kMainBoardIcon);
    NavigateToWindow(pFrmMain, FrmMainBoardInit, FrmMainBoardExit, FrmMainBoardPaint,
                     FrmMainBoardLoop);
    return 0;
}

} // namespace

int FrmMainInit(void *pWndObj)
{
    pFrmMain = static_cast<GUIWINDOW *>(pWndObj);
    // Back at the main menu, the unit's visit of its stage is over.
    RecordStageLeft();

    pMainStrWnd2 = TransString("Opticl_FCT");
    pMainStrWnd5 = TransString("MainBoard_FCT");

    printf("BmpFileDirectory = %s\n", kBitmapDirectory);
    // The info line is chosen from the connection flag once, here; a later change of the flag
    // shows only when the menu is built again. The last argument leaves out the back button.
    CreateWindowChrome(MainChrome, pFrmMain, "MainBoard  testV20150629",
                       OPMGUIShare.usIsConnect != 0 ? "Connect Success !" : "Welcome to K750_FCT !",
                       WINDOW_DESK_MENU, false);
    // Each label is centred under its icon: the icon spans x 500 to 580 and its label 470 to 610,
    // both with their middle at 540. Moving one means moving the other.
    pMainIcoWnd2 = CreatePicture(500, 170, 80, 80, kOpticalIcon);
    pMainIcoWnd5 = CreatePicture(200, 170, 80, 80, kMainBoardIcon);
    pMainLblWnd2 = CreateLabel(470, 255, 140, 16, pMainStrWnd2);
    pMainLblWnd5 = CreateLabel(170, 255, 140, 16, pMainStrWnd5);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, pMainLblWnd2);
    SetLabelAlign(GUILABEL_ALIGN_CENTER, pMainLblWnd5);

    AddWindowComponents(pFrmMain, {pMainIcoWnd2, pMainIcoWnd5});
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmMain, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmMain, WindowNoAction},
                   {GUIMSG_COMP_DOWN, pMainIcoWnd2, MainIcoWnd2_Down},
                   {GUIMSG_COMP_DOWN, pMainIcoWnd5, MainIcoWnd5_Down},
                   {GUIMSG_COMP_UP, pMainIcoWnd2, MainIcoWnd2_Up},
                   {GUIMSG_COMP_UP, pMainIcoWnd5, MainIcoWnd5_Up},
                   {GUIMSG_ERRPROC, pFrmMain, WindowNoAction}});
    MarkWindowShown(MainChrome);
    return 0;
}

int FrmMainExit(void *pWndObj)
{
    pFrmMain = static_cast<GUIWINDOW *>(pWndObj);
    ReleaseWindowComponents(pFrmMain);
    // Held until the last string is freed. DestroyWindowChrome takes the same lock again inside,
    // so it has to be one that a thread may nest.
    GUIDrawingLock lock;
    DestroyWindowChrome(MainChrome);
    DestroyPictures({&pMainIcoWnd2, &pMainIcoWnd5});
    DestroyLabels({&pMainLblWnd2, &pMainLblWnd5});
    FreeStrings({&pMainStrWnd2, &pMainStrWnd5});
    return 0;
}

int FrmMainPaint(void *)
{
    // One lock around the whole picture, so that no other drawing under it lands between the desk,
    // which covers y 30 to 450, and the icons painted over it.
    GUIDrawingLock lock;
    PaintChromeTop(MainChrome);
    DisplayPicture(pMainIcoWnd2);
    DisplayPicture(pMainIcoWnd5);
    DisplayLabel(pMainLblWnd2);
    DisplayLabel(pMainLblWnd5);
    PaintChromeBottom(MainChrome);
    return 0;
}

int FrmMainLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmMainPause(void *)
{
    return 0;
}
int FrmMainResume(void *)
{
    return 0;
}
