/*
 * Turns each public drawing call into depth-specific worker calls, or refuses it with a code. A
 * primitive works out the extreme points it will touch and hands them, with a lambda that does the
 * drawing, to OnCanvas. That takes the drawing lock, lets Prepare gather the current palette, pen
 * and map into a Canvas, and runs the lambda only when the checks pass. The workers check no
 * coordinates, so the corner list alone keeps a caller's numbers inside the pixel memory.
 */
#include "gui/draw.h"

#include "gui/draw_depth.h"
#include "gui/drawing_lock.h"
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

// The palette matters only at 8 bits, where the pixel is an index cut to one byte. The default
// stands for 32 bits alone, because Prepare has already refused other depths through
// GetDepthWorkers.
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

// A coordinate that wrapped below zero is a huge unsigned number and fails here too. The limits
// are exclusive: a map 800 wide takes x from 0 to 799.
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
    // Testing the extreme points is enough, since the pixels drawn lie within their bounding box.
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

// Runs the checks; if they pass, calls draw(workers, value, map) and
// returns 0.
template <typename Draw> int OnCanvas(std::initializer_list<GUIPOINT> corners, Draw draw)
{
    // Taken before the current objects are read and held until the worker is done, so no other
    // drawing thread can swap the pen or map in between.
    GUIDrawingLock lock;
    Canvas canvas;
    const int iResult = Prepare(corners, canvas);
    if (iResult != 0)
        return iResult;
    draw(*canvas.pWorkers, canvas.uiValue, canvas.pFbmap);
    return 0;
}

} // namespace

int DrawPixel(unsigned int uiPixelX, unsigned int uiPixelY)
{
    return OnCanvas({{uiPixelX, uiPixelY}},
                    [=](const GUIDEPTH_WORKERS &w, unsigned int v, GUIFBMAP *pFb) {
                        w.fnPixel(v, uiPixelX, uiPixelY, pFb);
                    });
}

int DrawLine(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX, unsigned int uiEndY)
{
    return OnCanvas({{uiStartX, uiStartY}, {uiEndX, uiEndY}},
                    [=](const GUIDEPTH_WORKERS &w, unsigned int v, GUIFBMAP *pFb) {
                        const unsigned int x0 = std::min(uiStartX, uiEndX);
                        const unsigned int y0 = std::min(uiStartY, uiEndY);
                        // A single point passes both this test and the next and is stored twice
                        // with the same value; the third test keeps it from the sloped worker,
                        // which gets its ends unsorted and orders them itself.
                        if (uiStartY == uiEndY)
                            w.fnHor(v, x0, std::max(uiStartX, uiEndX), uiStartY, pFb);
                        if (uiStartX == uiEndX)
                            w.fnVer(v, uiStartX, y0, std::max(uiStartY, uiEndY), pFb);
                        if (uiStartX != uiEndX && uiStartY != uiEndY)
                            w.fnBias(v, uiStartX, uiStartY, uiEndX, uiEndY, pFb);
                    });
}

int DrawRectangle(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                  unsigned int uiEndY)
{
    const unsigned int x0 = std::min(uiStartX, uiEndX), x1 = std::max(uiStartX, uiEndX);
    const unsigned int y0 = std::min(uiStartY, uiEndY), y1 = std::max(uiStartY, uiEndY);
    return OnCanvas({{x0, y0}, {x1, y1}},
                    [=](const GUIDEPTH_WORKERS &w, unsigned int v, GUIFBMAP *pFb) {
                        w.fnHor(v, x0, x1, y0, pFb);
                        w.fnHor(v, x0, x1, y1, pFb);
                        w.fnVer(v, x0, y0, y1, pFb);
                        w.fnVer(v, x1, y0, y1, pFb);
                    });
}

int DrawBlock(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
              unsigned int uiEndY)
{
    const unsigned int x0 = std::min(uiStartX, uiEndX), x1 = std::max(uiStartX, uiEndX);
    const unsigned int y0 = std::min(uiStartY, uiEndY), y1 = std::max(uiStartY, uiEndY);
    return OnCanvas({{x0, y0}, {x1, y1}},
                    [=](const GUIDEPTH_WORKERS &w, unsigned int v, GUIFBMAP *pFb) {
                        w.fnBlock(v, x0, y0, x1, y1, pFb);
                    });
}

int DrawCircle(unsigned int uiPointX, unsigned int uiPointY, unsigned int uiCircleR)
{
    // The circle's bounding box; a radius reaching past the top or left
    // edge wraps around and lands far off the screen.
    const unsigned int uiLeft = uiPointX >= uiCircleR ? uiPointX - uiCircleR : ~0u;
    const unsigned int uiTop = uiPointY >= uiCircleR ? uiPointY - uiCircleR : ~0u;
    // Summed in 64 bits and capped, since a 32-bit sum could wrap back onto the screen: centre and
    // radius both 0x80000000 would give left 0 and right 0 and pass, while here right becomes ~0u
    // and is refused.
    const unsigned long long ullRight = 1ULL * uiPointX + uiCircleR;
    const unsigned long long ullBottom = 1ULL * uiPointY + uiCircleR;
    const unsigned int uiRight = ullRight > ~0u ? ~0u : static_cast<unsigned int>(ullRight);
    const unsigned int uiBottom = ullBottom > ~0u ? ~0u : static_cast<unsigned int>(ullBottom);
    return OnCanvas({{uiLeft, uiTop}, {uiRight, uiBottom}},
                    [=](const GUIDEPTH_WORKERS &w, unsigned int v, GUIFBMAP *pFb) {
                        w.fnCircle(v, uiPointX, uiPointY, uiCircleR, pFb);
                    });
}
