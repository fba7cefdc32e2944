#include "app/optical/apd_curve.h"

#include "app/optical/apd_break.h"
#include "gui/draw.h"
#include "gui/drawing_lock.h"
#include "gui/pen.h"

#include <cstdio>

int iDrawX[APD_CURVE_POINTS];
int iDrawY[APD_CURVE_POINTS];

namespace
{

constexpr unsigned int kWhite = 0x00FFFFFF;

void PrintPoint(int i)
{
    printf("--------------iDrawX[%d] = %d----iDrawY[%d] = %d-------------\n", i, iDrawX[i], i,
           iDrawY[i]);
}

} // namespace

void DrawCurve(void)
{
    const APD_BREAK_PARA *p = pApd_Break_Para;
    if (p == nullptr)
        return;
    // The pen's colour is changed for the whole plot, which the window's
    // thread must not draw into.
    GUIDrawingLock lock;
    GUIPEN *pPen = GetCurrPen();
    const unsigned int uiOldColor = pPen != nullptr ? pPen->uiPenColor : 0;
    if (pPen != nullptr)
        pPen->uiPenColor = kWhite;
    const int iCount = p->iNum < APD_BREAK_SAMPLES ? p->iNum : APD_BREAK_SAMPLES;
    for (int i = 0; i < iCount; i++) {
        iDrawX[i] = static_cast<int>(p->fTemp[i] / 80.0f * 629.0f + 43.0f);
        iDrawY[i] = 281 - static_cast<int>((p->iVolt[i] - 2000.0f) / 2000.0f * 225.0f);
        // Off-screen corners are refused by the drawing layer, as unsigned
        // coordinates past the screen.
        DrawBlock(static_cast<unsigned>(iDrawX[i] - 1), static_cast<unsigned>(iDrawY[i] - 1),
                  static_cast<unsigned>(iDrawX[i] + 1), static_cast<unsigned>(iDrawY[i] + 1));
        PrintPoint(i);
    }
    for (int i = 0; i + 1 < iCount; i++) {
        PrintPoint(i);
        DrawLine(static_cast<unsigned>(iDrawX[i]), static_cast<unsigned>(iDrawY[i]),
                 static_cast<unsigned>(iDrawX[i + 1]), static_cast<unsigned>(iDrawY[i + 1]));
    }
    if (pPen != nullptr)
        pPen->uiPenColor = uiOldColor;
}
