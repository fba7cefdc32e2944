#include "app/windows/frm_optcheck.h"

#include "app/optical/fiber_length.h"
#include "app/optical/light_road.h"
#include "app/optical/optical_records.h"
#include "app/shell/window_pattern.h"
#include "app/shell/window_chrome.h"
#include "app/windows/optical_window.h"
#include "gui/drawing_lock.h"

#include <cstdio>

namespace
{

enum { AREA_PATH = 1, AREA_DEVIATION = 2 };

WINDOW_CHROME OptcheckChrome;
GUIWINDOW *pFrmOptcheck = nullptr;
GUIPICTURE *pFrmOptcheckBtnApd = nullptr;
GUILABEL *pFrmOptcheakLblApd = nullptr;
GUICHAR *pFrmOptcheakStrApd = nullptr;
GUIPICTURE *pFrmOptcheckBtnVdd = nullptr;
GUILABEL *pFrmOptcheckLblVdd = nullptr;
GUICHAR *pFrmOptcheckStrVdd = nullptr;
GUIPICTURE *pFrmOptcheckPicInfoBg = nullptr;
GUILABEL *pFrmOptcheckLblDataInfoApd = nullptr;
GUICHAR *pFrmOptcheckStrDataInfoApd = nullptr;
GUILABEL *pFrmOptcheckLblDataInfoVdd = nullptr;
GUICHAR *pFrmOptcheckStrDataInfoVdd = nullptr;

void ShowArea(int iArea, const std::string &strText)
{
    // The setter takes a writable text, as the procedures hand theirs.
    std::string strCopy = strText;
    FrmOptcheckSetDataInfo(&strCopy[0], iArea);
}

int AdjustBtnAPD_Down(void *, int, void *, int)
{
    GUIDrawingLock lock;
    ShowButtonLook(pFrmOptcheckBtnApd, pFrmOptcheakLblApd, WINDOW_BTN_ACTIVE);
    ShowArea(AREA_PATH, "Optical check start,please wait......");
    return 0;
}

int AdjustBtnVDD_Down(void *, int, void *, int)
{
    GUIDrawingLock lock;
    ShowButtonLook(pFrmOptcheckBtnVdd, pFrmOptcheckLblVdd, WINDOW_BTN_ACTIVE);
    ShowArea(AREA_DEVIATION, "Deviation adjust start,please wait......");
    return 0;
}

// The path check at both wavelengths; neither button takes touches
// meanwhile.
int AdjustBtnAPD_Up(void *, int, void *, int)
{
    {
        GUIDrawingLock lock;
        ShowButtonLook(pFrmOptcheckBtnApd, pFrmOptcheakLblApd, WINDOW_BTN_DISABLE);
        SetTouchable(pFrmOptcheck, pFrmOptcheckBtnApd, 0);
        SetTouchable(pFrmOptcheck, pFrmOptcheckBtnVdd, 0);
    }
    uint64_t ulStarted = RecordNowUs();
    S32 iResult = LightRoadJust(WAVE_LEN_1310);
    const std::string str1310 = OptcheckVerdict(WAVE_LEN_1310, iResult);
    RecordPathCheck(WAVE_LEN_1310, ulStarted, iResult, str1310.c_str());
    ShowArea(AREA_PATH, str1310 + ", checking 1550");
    ulStarted = RecordNowUs();
    iResult = LightRoadJust(WAVE_LEN_1550);
    const std::string str1550 = OptcheckVerdict(WAVE_LEN_1550, iResult);
    RecordPathCheck(WAVE_LEN_1550, ulStarted, iResult, str1550.c_str());
    ShowArea(AREA_PATH, str1310 + "     " + str1550 + "     check over!!!");
    SetTouchable(pFrmOptcheck, pFrmOptcheckBtnApd, 1);
    SetTouchable(pFrmOptcheck, pFrmOptcheckBtnVdd, 1);
    return 0;
}

// The fibre-length deviation, stored by the procedure; the buttons stay
// available.
int AdjustBtnVDD_Up(void *, int, void *, int)
{
    ShowButtonLook(pFrmOptcheckBtnVdd, pFrmOptcheckLblVdd, WINDOW_BTN_DISABLE);
    char strResult[128] = {};
    const uint64_t ulStarted = RecordNowUs();
    const S32 iOffset = CalExFiberLen(strResult);
    char strText[160];
    snprintf(strText, sizeof(strText), "offset = %d %s", static_cast<int>(iOffset), strResult);
    RecordDeviation(ulStarted, iOffset, strText);
    ShowArea(AREA_DEVIATION, strText);
    return 0;
}

int AdjustBtnBack_Up(void *, int, void *, int)
{
    NavigateToOpticalMenu(pFrmOptcheck);
    return 0;
}

GUILABEL *CreateTextLabel(unsigned int uiX, unsigned int uiY, unsigned int uiWidth,
                          unsigned int uiHeight, GUICHAR *&pText, const char *strText)
{
    pText = TransString(strText);
    return CreateLabel(uiX, uiY, uiWidth, uiHeight, pText);
}

} // namespace

std::string OptcheckVerdict(OTDRWaveLen WaveLen, S32 iResult)
{
    const std::string strWave = WaveLen == WAVE_LEN_1310 ? "1310" : "1550";
    switch (iResult) {
    case 1:
        return strWave + " Optical check good";
    case 0:
        return strWave + " Optical check stop";
    case -2:
        return strWave + " Optical check failed: light on fiber?";
    case -8:
        return strWave + " Optical check failed: no breakdown found";
    default:
        return strWave + " Optical check bad";
    }
}

int FrmOptcheckInit(void *pWndObj)
{
    pFrmOptcheck = static_cast<GUIWINDOW *>(pWndObj);
    CreateWindowChrome(OptcheckChrome, pFrmOptcheck, "OPM Adjust", "infomation eara!",
                       WINDOW_DESK_TEST);
    pFrmOptcheckBtnApd = CreatePicture(500, 64, 105, 53, WINDOW_BTN_DISABLE);
    pFrmOptcheakLblApd = CreateTextLabel(518, 82, 95, 34, pFrmOptcheakStrApd, "Opt check");
    pFrmOptcheckBtnVdd = CreatePicture(500, 224, 105, 53, WINDOW_BTN_DISABLE);
    pFrmOptcheckLblVdd = CreateTextLabel(518, 242, 95, 34, pFrmOptcheckStrVdd, "Dev adjust");
    pFrmOptcheckPicInfoBg = CreatePicture(5, 30, 400, 400, "/app/fct/bitmap/frm_dataInfo.bmp");
    pFrmOptcheckLblDataInfoApd =
        CreateTextLabel(10, 45, 390, 90, pFrmOptcheckStrDataInfoApd,
                        "Please plug in 1KM - 2KM optical fiber before adjust");
    pFrmOptcheckLblDataInfoVdd = CreateTextLabel(10, 245, 390, 90, pFrmOptcheckStrDataInfoVdd,
                                                 "Please plug in 5 m optical fiber before adjust");

    AddWindowComponents(pFrmOptcheck,
                        {pFrmOptcheckBtnApd, pFrmOptcheckBtnVdd, OptcheckChrome.pBtnBack});
    LoginHandlers({{GUIMSG_COMP_DOWN, pFrmOptcheckBtnApd, AdjustBtnAPD_Down},
                   {GUIMSG_COMP_DOWN, pFrmOptcheckBtnVdd, AdjustBtnVDD_Down},
                   {GUIMSG_COMP_UP, pFrmOptcheckBtnApd, AdjustBtnAPD_Up},
                   {GUIMSG_COMP_UP, pFrmOptcheckBtnVdd, AdjustBtnVDD_Up},
                   {GUIMSG_COMP_DOWN, OptcheckChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, OptcheckChrome.pBtnBack, AdjustBtnBack_Up}});
    MarkWindowShown(OptcheckChrome);
    return 0;
}

int FrmOptcheckExit(void *pWndObj)
{
    pFrmOptcheck = static_cast<GUIWINDOW *>(pWndObj);
    ReleaseWindowComponents(pFrmOptcheck);
    GUIDrawingLock lock;
    DestroyWindowChrome(OptcheckChrome);
    DestroyPictures({&pFrmOptcheckBtnApd, &pFrmOptcheckBtnVdd, &pFrmOptcheckPicInfoBg});
    DestroyLabels({&pFrmOptcheakLblApd, &pFrmOptcheckLblVdd, &pFrmOptcheckLblDataInfoApd,
                   &pFrmOptcheckLblDataInfoVdd});
    FreeStrings({&pFrmOptcheakStrApd, &pFrmOptcheckStrVdd, &pFrmOptcheckStrDataInfoApd,
                 &pFrmOptcheckStrDataInfoVdd});
    return 0;
}

int FrmOptcheckPaint(void *)
{
    GUIDrawingLock lock;
    PaintChromeTop(OptcheckChrome);
    DisplayPicture(pFrmOptcheckBtnApd);
    DisplayLabel(pFrmOptcheakLblApd);
    DisplayPicture(pFrmOptcheckBtnVdd);
    DisplayLabel(pFrmOptcheckLblVdd);
    DisplayPicture(pFrmOptcheckPicInfoBg);
    DisplayLabel(OptcheckChrome.pLblInfo);
    DrawWhiteLines({{5, 240, 405, 240}});
    DisplayLabel(pFrmOptcheckLblDataInfoApd);
    DisplayLabel(pFrmOptcheckLblDataInfoVdd);
    DisplayPicture(OptcheckChrome.pBtnBack);
    return 0;
}

int FrmOptcheckSetDataInfo(char *pInfo, int BtnNo)
{
    if (pInfo == nullptr)
        return 0;
    GUIDrawingLock lock;
    if (!OptcheckChrome.bShown)
        return 0;
    if (BtnNo == AREA_PATH)
        ShowAreaText(&pFrmOptcheckStrDataInfoApd, pFrmOptcheckLblDataInfoApd, pInfo);
    else if (BtnNo == AREA_DEVIATION)
        ShowAreaText(&pFrmOptcheckStrDataInfoVdd, pFrmOptcheckLblDataInfoVdd, pInfo);
    return 0;
}
