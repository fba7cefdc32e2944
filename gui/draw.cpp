#include "gui/draw.h"

#include "gui/draw_depth.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/pixel.h"
#include "gui/window.h"

#include <algorithm>
#include <initializer_list>

namespace
{

// What an accepted primitive draws with: the map, its workers and the pen
// colour encoded once for the screen.
struct Canvas {
    GUIFBMAP *pFbmap;
    const GUIDEPTH_WORKERS *pWorkers;
    unsigned int uiValue;
};

unsigned int EncodeForScreen(unsigned int uiColor, unsigned int uiPixelBits, GUIPALETTE *pPal)
{
    switch (uiPixelBits) {
    case 8:
        return static_cast<unsigned int>(MatchPaletteColor(uiColor, pPal)) & 0xFF;
    case 16:
        return Pixel16::Encode(uiColor);
    case 24:
        return Pixel24::Encode(uiColor);
    default:
        return Pixel32::Encode(uiColor);
    }
}

bool OnScreen(unsigned int x, unsigned int y, const GUIFBMAP *pFbmap)
{
    return x < pFbmap->uiHorRes && y < pFbmap->uiVerRes;
}

// Runs the checks every primitive shares; the coordinates are the corners
// of what it will touch.
int Prepare(std::initializer_list<GUIPOINT> corners, Canvas &canvas)
{
    GUIPALETTE *pPal = GetCurrPalette();
    if (pPal == nullptr)
        return -1;
    GUIPEN *pPen = GetCurrPen();
    if (pPen == nullptr)
        return -2;
    canvas.pFbmap = GetCurrFbmap();
    if (canvas.pFbmap == nullptr)
        return -3;
    for (const GUIPOINT &corner : corners) {
        if (!OnScreen(corner.x, corner.y, canvas.pFbmap))
            return -4;
    }
    canvas.pWorkers = GetDepthWorkers(canvas.pFbmap->uiPixelBits);
    if (canvas.pWorkers == nullptr)
        return -5;
    canvas.uiValue = EncodeForScreen(pPen->uiPenColor, canvas.pFbmap->uiPixelBits, pPal);
    return 0;
}

} // namespace

int DrawPixel(unsigned int uiPixelX, unsigned int uiPixelY)
{
    Canvas canvas;
    const int iResult = Prepare({{uiPixelX, uiPixelY}}, canvas);
    if (iResult != 0)
        return iResult;
    return canvas.pWorkers->fnPixel(canvas.uiValue, uiPixelX, uiPixelY, canvas.pFbmap);
}

int DrawLine(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX, unsigned int uiEndY)
{
    Canvas canvas;
    const int iResult = Prepare({{uiStartX, uiStartY}, {uiEndX, uiEndY}}, canvas);
    if (iResult != 0)
        return iResult;
    if (uiStartY == uiEndY)
        canvas.pWorkers->fnHor(canvas.uiValue, std::min(uiStartX, uiEndX),
                               std::max(uiStartX, uiEndX), uiStartY, canvas.pFbmap);
    if (uiStartX == uiEndX)
        canvas.pWorkers->fnVer(canvas.uiValue, uiStartX, std::min(uiStartY, uiEndY),
                               std::max(uiStartY, uiEndY), canvas.pFbmap);
    if (uiStartX != uiEndX && uiStartY != uiEndY)
        canvas.pWorkers->fnBias(canvas.uiValue, uiStartX, uiStartY, uiEndX, uiEndY, canvas.pFbmap);
    return 0;
}

int DrawRectangle(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                  unsigned int uiEndY)
{
    Canvas canvas;
    const int iResult = Prepare({{uiStartX, uiStartY}, {uiEndX, uiEndY}}, canvas);
    if (iResult != 0)
        return iResult;
    const unsigned int x0 = std::min(uiStartX, uiEndX), x1 = std::max(uiStartX, uiEndX);
    const unsigned int y0 = std::min(uiStartY, uiEndY), y1 = std::max(uiStartY, uiEndY);
    canvas.pWorkers->fnHor(canvas.uiValue, x0, x1, y0, canvas.pFbmap);
    canvas.pWorkers->fnHor(canvas.uiValue, x0, x1, y1, canvas.pFbmap);
    canvas.pWorkers->fnVer(canvas.uiValue, x0, y0, y1, canvas.pFbmap);
    canvas.pWorkers->fnVer(canvas.uiValue, x1, y0, y1, canvas.pFbmap);
    return 0;
}

int DrawBlock(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
              unsigned int uiEndY)
{
    Canvas canvas;
    const int iResult = Prepare({{uiStartX, uiStartY}, {uiEndX, uiEndY}}, canvas);
    if (iResult != 0)
        return iResult;
    return canvas.pWorkers->fnBlock(canvas.uiValue, std::min(uiStartX, uiEndX),
                                    std::min(uiStartY, uiEndY), std::max(uiStartX, uiEndX),
                                    std::max(uiStartY, uiEndY), canvas.pFbmap);
}

int DrawCircle(unsigned int uiPointX, unsigned int uiPointY, unsigned int uiCircleR)
{
    // The circle's bounding box; a radius reaching past the top or left
    // edge wraps around and lands far off the screen.
    const unsigned int uiLeft = uiPointX >= uiCircleR ? uiPointX - uiCircleR : ~0u;
    const unsigned int uiTop = uiPointY >= uiCircleR ? uiPointY - uiCircleR : ~0u;
    const unsigned long long ullRight = 1ULL * uiPointX + uiCircleR;
    const unsigned long long ullBottom = 1ULL * uiPointY + uiCircleR;
    const unsigned int uiRight = ullRight > ~0u ? ~0u : static_cast<unsigned int>(ullRight);
    const unsigned int uiBottom = ullBottom > ~0u ? ~0u : static_cast<unsigned int>(ullBottom);
    Canvas canvas;
    const int iResult = Prepare({{uiLeft, uiTop}, {uiRight, uiBottom}}, canvas);
    if (iResult != 0)
        return iResult;
    return canvas.pWorkers->fnCircle(canvas.uiValue, uiPointX, uiPointY, uiCircleR, canvas.pFbmap);
}
