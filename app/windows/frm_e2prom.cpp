#include "app/windows/frm_e2prom.h"

#include "app/optical/opm_tuning_io.h"
#include "app/shell/window_pattern.h"
#include "app/shell/window_chrome.h"
#include "app/windows/optical_window.h"
#include "gui/drawing_lock.h"
#include "gui/font.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{

WINDOW_CHROME E2PROMChrome;
GUIWINDOW *pFrmE2PROM = nullptr;
GUIFONT *pE2PROMFntPoint = nullptr;
GUILABEL *pE2PROMLbl[E2PROM_LINE_COUNT];
GUICHAR *pE2PROMStr[E2PROM_LINE_COUNT];

int E2PROMBtnBack_Up(void *, int, void *, int)
{
    NavigateToOpticalMenu(pFrmE2PROM);
    return 0;
}

unsigned int Low16(uint32_t uiValue)
{
    return uiValue & 0xffffu;
}

// The reference temperature as the unsigned integer the instrument's
// conversion gives: truncated, negative values and NaN as 0 and values
// past the range as its top, where a plain cast would be undefined.
uint32_t TruncatedTemperature(float fTemperature)
{
    if (!(fTemperature > 0.0f))
        return 0;
    if (fTemperature >= 4294967296.0f)
        return 0xffffffffu;
    return static_cast<uint32_t>(fTemperature);
}

std::string Format(const char *strFormat, ...)
{
    char strLine[96];
    va_list Args;
    va_start(Args, strFormat);
    vsnprintf(strLine, sizeof(strLine), strFormat, Args);
    va_end(Args);
    return strLine;
}

} // namespace

std::vector<std::string> E2PROMLines(const OPM_TUNING &Tunning)
{
    std::vector<std::string> Lines;
    Lines.push_back(Format("pOpmTunning->iAtt0=%04x", Low16(Tunning.iAtt0)));
    Lines.push_back(Format("pOpmTunning->iAtt1=%04x", Low16(Tunning.iAtt1)));
    for (int n = 0; n < 4; n++)
        Lines.push_back(Format("pOpmTunning->iVdd%d =%04x", n, Low16(Tunning.iVddValue[n])));
    for (int n = 0; n < 4; n++)
        Lines.push_back(Format("pOpmTunning->iApdBias%d =%04x", n, Low16(Tunning.iApdBias[n])));
    Lines.push_back(Format("pOpmTunning->iTemperatureSet=%04x",
                           Low16(TruncatedTemperature(Tunning.iTemperatureSet))));
    for (int n = 0; n < 6; n++)
        Lines.push_back(
            Format("pOpmTunning->iApdVoltageSet%d =%04x", n, Low16(Tunning.iApdVoltageSet[n])));
    for (int n = 0; n < 6; n++)
        Lines.push_back(Format("pOpmTunning->fTempCoefficient%d =%5.2f", n,
                               static_cast<double>(Tunning.fTempCoefficient[n])));
    Lines.push_back(
        Format("pOpmTunning->OffsetPoint =%04x", static_cast<uint32_t>(Tunning.OffsetPoint)));
    return Lines;
}

int FrmE2PROMInit(void *pWndObj)
{
    pFrmE2PROM = static_cast<GUIWINDOW *>(pWndObj);
    // A failed read shows what the record held before.
    ReadStoredTunning();
    const std::vector<std::string> Lines = E2PROMLines(*pOpmTunning);
    for (int i = 0; i < E2PROM_LINE_COUNT; i++)
        pE2PROMStr[i] = TransString(Lines[i].c_str());
    CreateWindowChrome(E2PROMChrome, pFrmE2PROM, "E2PROM", "", WINDOW_DESK_TEST);
    pE2PROMFntPoint = CreateFont(WINDOW_FONT_FILE, 16, 16, 0xF8A800, 0xFFFFFFFF);
    for (int i = 0; i < E2PROM_LINE_COUNT; i++) {
        const unsigned int uiColumn = static_cast<unsigned int>(i / 12);
        const unsigned int uiRow = static_cast<unsigned int>(i % 12);
        pE2PROMLbl[i] = CreateLabel(20 + 400 * uiColumn, 40 + 20 * uiRow, 380, 30, pE2PROMStr[i]);
        SetLabelFont(pE2PROMFntPoint, pE2PROMLbl[i]);
    }

    AddWindowComponents(pFrmE2PROM, {E2PROMChrome.pBtnBack});
    LoginHandlers({{GUIMSG_KEY_DOWN, pFrmE2PROM, WindowNoAction},
                   {GUIMSG_KEY_UP, pFrmE2PROM, WindowNoAction},
                   {GUIMSG_COMP_DOWN, E2PROMChrome.pBtnBack, WindowNoAction},
                   {GUIMSG_COMP_UP, E2PROMChrome.pBtnBack, E2PROMBtnBack_Up},
                   {GUIMSG_ERRPROC, pFrmE2PROM, WindowNoAction}});
    MarkWindowShown(E2PROMChrome);
    return 0;
}

int FrmE2PROMExit(void *pWndObj)
{
    pFrmE2PROM = static_cast<GUIWINDOW *>(pWndObj);
    ReleaseWindowComponents(pFrmE2PROM);
    GUIDrawingLock lock;
    DestroyWindowChrome(E2PROMChrome);
    DestroyLabelled(nullptr, pE2PROMLbl, pE2PROMStr, E2PROM_LINE_COUNT);
    DestroyFont(&pE2PROMFntPoint);
    return 0;
}

int FrmE2PROMPaint(void *)
{
    GUIDrawingLock lock;
    PaintChromeTop(E2PROMChrome);
    for (GUILABEL *pLine : pE2PROMLbl)
        DisplayLabel(pLine);
    PaintChromeBottom(E2PROMChrome);
    return 0;
}

int FrmE2PROMLoop(void *pWndObj)
{
    SendMsg_DisableLoop(static_cast<GUIWINDOW *>(pWndObj));
    return 0;
}

int FrmE2PROMPause(void *)
{
    return 0;
}
int FrmE2PROMResume(void *)
{
    return 0;
}
