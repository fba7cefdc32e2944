#include "app/windows/frm_optical_main.h"

#include "app/optical/run_flags.h"
#include "app/shell/frm_main.h"
#include "app/shell/window_pattern.h"
#include "app/windows/frm_adjust.h"
#include "app/windows/frm_apd_adj.h"
#include "app/windows/frm_e2prom.h"
#include "app/windows/frm_opm.h"
#include "app/windows/frm_optcheck.h"
#include "app/optical/opm_share.h"
#include "app/shell/window_chrome.h"
#include "gui/drawing_lock.h"

namespace
{

enum { ICON_COUNT = 5 };

struct OpticalIcon {
    unsigned int uiX, uiY; // the icon; its 140-pixel label is centred below
    const char *strText;
    const char *strBitmap;
    const char *strPressed;
    WNDFUNC fnInit, fnExit, fnPaint, fnLoop;
};

// Icons 1 to 5 in two rows of three places; the place at 550, 270 stays
// empty.
const OpticalIcon kIcons[ICON_COUNT] = {
    {350, 120, "OPM_Adjust", "/app/fct/bitmap/ico_1.bmp", "/app/fct/bitmap/ico_1_press.bmp",
     FrmAdjustInit, FrmAdjustExit, FrmAdjustPaint, nullptr},
    {550, 120, "OPT_Adjust", "/app/fct/bitmap/ico_2.bmp", "/app/fct/bitmap/ico_2_press.bmp",
     FrmOptcheckInit, FrmOptcheckExit, FrmOptcheckPaint, nullptr},
    {150, 120, "OPM_FCT", "/app/fct/bitmap/ico_3.bmp", "/app/fct/bitmap/ico_3_press.bmp",
     FrmOPMInit, FrmOPMExit, FrmOPMPaint, FrmOPMLoop},
    {150, 270, "APD_Adjust", "/app/fct/bitmap/ico_4.bmp", "/app/fct/bitmap/ico_4_press.bmp",
     FrmAPDAdjInit, FrmAPDAdjExit, FrmAPDAdjPaint, FrmAPDAdjLoop},
    {350, 270, "E2PROM", "/app/fct/bitmap/ico_7.bmp", "/app/fct/bitmap/ico_7_press.bmp",
     FrmE2PROMInit, FrmE2PROMExit, FrmE2PROMPaint, FrmE2PROMLoop},
};

WINDOW_CHROME OpticalMainChrome;
GUIWINDOW *pFrmOpticalMain = nullptr;
GUIPICTURE *pOpticalMainIcoWnd[ICON_COUNT];
GUILABEL *pOpticalMainLblWnd[ICON_COUNT];
GUICHAR *pOpticalMainStrWnd[ICON_COUNT];

template <int Icon> int OpticalMainIcoWnd_Down(void *, int, void *, int)
{
    return ShowIcon_Down(pOpticalMainIcoWnd[Icon], pOpticalMainLblWnd[Icon],
                         kIcons[Icon].strPressed);
}

template <int Icon> int OpticalMainIcoWnd_Up(void *, int, void *, int)
{
    const OpticalIcon &Target = kIcons[Icon];
    ShowIcon_Up(pOpticalMainIcoWnd[Icon], pOpticalMainLblWnd[Icon], Target.strBitmap);
    // The tuning workers' run flag: the OPM adjust window starts running.
    if (Icon == 0)
        iStopThreadFlag = 1;
    NavigateToWindow(pFrmOpticalMain, Target.fnInit, Target.fnExit, Target.fnPaint, Target.fnLoop);
    return 0;
}

int OpticalMainWndBack_Up(void *, int, void *, int)
{
    NavigateToWindow(pFrmOpticalMain, FrmMainInit, FrmMainExit, FrmMainPaint, FrmMainLoop);
    return 0;
}

} // namespace

int FrmOpticalMainInit(void *pWndObj)
{
    pFrmOpticalMain = static_cast<GUIWINDOW *>(pWndObj);
    MutexLock(&OPMGUIShare.mutex);
    const bool bConnected = OPMGUIShare.usIsConnect != 0;
    MutexUnlock(&OPMGUIShare.mutex);
    CreateWindowChrome(OpticalMainChrome, pFrmOpticalMain, "OPM  testV20150629",
                       bConnected ? "Connect Success !" : "K750 Optical FCT !", WINDOW_DESK_MENU);
    for (int i = 0; i < ICON_COUNT; i++) {
        const OpticalIcon &Icon = kIcons[i];
        pOpticalMainStrWnd[i] = TransString(Icon.strText);
        pOpticalMainIcoWnd[i] = CreatePicture(Icon.uiX, Icon.uiY, 80, 80, Icon.strBitmap);
        pOpticalMainLblWnd[i] =
            CreateLabel(Icon.uiX - 30, Icon.uiY + 85, 140, 16, pOpticalMainStrWnd[i]);
        SetLabelAlign(GUILABEL_ALIGN_CENTER, pOpticalMainLblWnd[i]);
    }

    GUIPICTURE **pIco = pOpticalMainIcoWnd;
    AddWindowComponents(pFrmOpticalMain,
                        {pIco[0], pIco[1], pIco[2], pIco[3], pIco[4], OpticalMainChrome.pBtnBack});
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmOpticalMain, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmOpticalMain, WindowNoAction},
                   {GUIMSG_COMP_DOWN, OpticalMainChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, OpticalMainChrome.pBtnBack, OpticalMainWndBack_Up},
                   {GUIMSG_COMP_DOWN, pIco[0], OpticalMainIcoWnd_Down<0>},
                   {GUIMSG_COMP_DOWN, pIco[1], OpticalMainIcoWnd_Down<1>},
                   {GUIMSG_COMP_DOWN, pIco[2], OpticalMainIcoWnd_Down<2>},
                   {GUIMSG_COMP_DOWN, pIco[3], OpticalMainIcoWnd_Down<3>},
                   {GUIMSG_COMP_DOWN, pIco[4], OpticalMainIcoWnd_Down<4>},
                   {GUIMSG_COMP_UP, pIco[0], OpticalMainIcoWnd_Up<0>},
                   {GUIMSG_COMP_UP, pIco[1], OpticalMainIcoWnd_Up<1>},
                   {GUIMSG_COMP_UP, pIco[2], OpticalMainIcoWnd_Up<2>},
                   {GUIMSG_COMP_UP, pIco[3], OpticalMainIcoWnd_Up<3>},
                   {GUIMSG_COMP_UP, pIco[4], OpticalMainIcoWnd_Up<4>},
                   {GUIMSG_ERRPROC, pFrmOpticalMain, WindowNoAction}});
    MarkWindowShown(OpticalMainChrome);
    return 0;
}

int FrmOpticalMainExit(void *pWndObj)
{
    pFrmOpticalMain = static_cast<GUIWINDOW *>(pWndObj);
    ReleaseWindowComponents(pFrmOpticalMain);
    GUIDrawingLock lock;
    DestroyWindowChrome(OpticalMainChrome);
    DestroyLabelled(pOpticalMainIcoWnd, pOpticalMainLblWnd, pOpticalMainStrWnd, ICON_COUNT);
    return 0;
}

int FrmOpticalMainPaint(void *)
{
    GUIDrawingLock lock;
    PaintChromeTop(OpticalMainChrome);
    for (GUIPICTURE *pIcon : pOpticalMainIcoWnd)
        DisplayPicture(pIcon);
    for (GUILABEL *pLabel : pOpticalMainLblWnd)
        DisplayLabel(pLabel);
    PaintChromeBottom(OpticalMainChrome);
    return 0;
}

int FrmOpticalMainLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmOpticalMainPause(void *)
{
    return 0;
}
int FrmOpticalMainResume(void *)
{
    return 0;
}
