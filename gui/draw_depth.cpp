/*
 * Writes already encoded colours straight into the framebuffer map. The shapes are written once,
 * in the Worker template, over a Pixel type that gives the bytes per pixel and stores one value. A
 * macro wraps them in plain functions for each depth, and GetDepthWorkers hands out the table for
 * one of them. Horizontal runs and blocks go through Row, vertical runs through Column, and sloped
 * lines step a byte pointer themselves. No coordinate is checked, so callers must test them
 * against the map first.
 */
#include "gui/draw_depth.h"

#include "gui/pixel.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace
{

template <class Pixel> unsigned char *PixelAddress(unsigned int x, unsigned int y, GUIFBMAP *pFb)
{
    // Rows follow each other without padding: with 800 pixels a row and 2 bytes a pixel, (3, 2)
    // lies 1603 pixels or 3206 bytes in. The cast makes the multiplication run in size_t.
    return static_cast<unsigned char *>(pFb->pMapBuff) +
           (static_cast<size_t>(y) * pFb->uiHorRes + x) * Pixel::kBytes;
}

// A column: one pixel per screen row.
template <class Pixel>
void Column(uint32_t uiValue, unsigned char *pDst, unsigned int uiCount, size_t stride)
{
    for (; uiCount != 0; uiCount--, pDst += stride)
        Pixel::StoreValue(pDst, uiValue);
}

// A row of `uiCount` pixels. Eight pixels are a whole number of 64-bit
// words at every depth, so past a few single pixels that align the address
// the row is written a word at a time (the compiler widens that further
// where it can), and never read.
template <class Pixel> void Row(uint32_t uiValue, unsigned char *pDst, size_t uiCount)
{
    constexpr unsigned int kBytes = Pixel::kBytes;
    if constexpr (kBytes == 1) {
        memset(pDst, static_cast<int>(uiValue), uiCount);
        return;
    }
    // Three-byte pixels reach an 8-byte boundary within seven steps: from 6 bytes past one, after
    // six. An address that can never align leaves the whole row to this loop, which is slower but
    // gives the same pixels.
    for (; uiCount != 0 && reinterpret_cast<uintptr_t>(pDst) % sizeof(uint64_t) != 0; uiCount--) {
        Pixel::StoreValue(pDst, uiValue);
        pDst += kBytes;
    }
    // StoreValue lays out the sample pixels, so their byte order matches single stores. At 3 bytes
    // a pixel the sample is 24 bytes, three words that can differ, so all of them are kept and
    // written in turn.
    unsigned char eight[8 * kBytes];
    for (unsigned int i = 0; i < 8; i++)
        Pixel::StoreValue(eight + kBytes * i, uiValue);
    uint64_t words[kBytes];
    memcpy(words, eight, sizeof(words));
    const size_t uiGroups = uiCount / 8;
#pragma GCC unroll 4
    for (size_t g = 0; g < uiGroups; g++) {
        for (unsigned int k = 0; k < kBytes; k++)
            memcpy(pDst + sizeof(uint64_t) * (kBytes * g + k), &words[k], sizeof(uint64_t));
    }
    // With 21 pixels left after aligning, two groups cover 16 and the last 5 are stored singly.
    pDst += 8 * kBytes * uiGroups;
    for (uiCount %= 8; uiCount != 0; uiCount--, pDst += kBytes)
        Pixel::StoreValue(pDst, uiValue);
}

template <class Pixel> struct Worker {
    static int Dot(unsigned int v, unsigned int x, unsigned int y, GUIFBMAP *pFb)
    {
        Pixel::StoreValue(PixelAddress<Pixel>(x, y, pFb), v);
        return 0;
    }

    static int Hor(unsigned int v, unsigned int x0, unsigned int x1, unsigned int y, GUIFBMAP *pFb)
    {
        // Both ends count, hence the + 1. The count is unsigned, so the ends must ascend: 5 to 3
        // would wrap to 4294967295 pixels.
        Row<Pixel>(v, PixelAddress<Pixel>(x0, y, pFb), x1 - x0 + 1);
        return 0;
    }

    static int Ver(unsigned int v, unsigned int x, unsigned int y0, unsigned int y1, GUIFBMAP *pFb)
    {
        Column<Pixel>(v, PixelAddress<Pixel>(x, y0, pFb), y1 - y0 + 1,
                      static_cast<size_t>(pFb->uiHorRes) * Pixel::kBytes);
        return 0;
    }

    // Bresenham from the end with the smaller y; y is the major axis when
    // both distances are equal.
    static int Bias(unsigned int v, unsigned int x0, unsigned int y0, unsigned int x1,
                    unsigned int y1, GUIFBMAP *pFb)
    {
        // After this dy is never negative, so only the x step needs a sign, and a line covers the
        // same pixels whichever end the caller names first.
        if (y1 < y0 || (y1 == y0 && x1 < x0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int dx = static_cast<int>(x1) - static_cast<int>(x0);
        const int dy = static_cast<int>(y1) - static_cast<int>(y0);
        const int adx = dx < 0 ? -dx : dx;
        const long stepX = dx < 0 ? -static_cast<long>(Pixel::kBytes) : Pixel::kBytes;
        const long stepY = static_cast<long>(pFb->uiHorRes) * Pixel::kBytes;
        const bool xMajor = adx > dy;
        const int major = xMajor ? adx : dy;
        const int minor = xMajor ? dy : adx;
        const long majorStep = xMajor ? stepX : stepY;
        const long minorStep = xMajor ? stepY : stepX;
        unsigned char *pDst = PixelAddress<Pixel>(x0, y0, pFb);
        // The sign of e tells when to take a minor step as well. From (0,0) to (4,2) major is 4,
        // minor is 2 and e starts at 0, which gives (0,0), (1,1), (2,1), (3,2), (4,2). The loop
        // makes exactly major steps after the first pixel, so the far end is included.
        int e = 2 * minor - major;
        Pixel::StoreValue(pDst, v);
        for (int i = 0; i < major; i++) {
            pDst += majorStep;
            if (e >= 0) {
                pDst += minorStep;
                e -= 2 * major;
            }
            e += 2 * minor;
            Pixel::StoreValue(pDst, v);
        }
        return 0;
    }

    // Midpoint circle in 8.8 fixed point.
    static int Circle(unsigned int v, unsigned int cx, unsigned int cy, unsigned int r,
                      GUIFBMAP *pFb)
    {
        // One pixel is 256 here: p starts at 1.25 - r, q is 2x + 3 and the 1280 below is 5. Radius
        // 3 gives p = -448, 320, 576 and the octant points (0,3), (1,3), (2,2); radius 0 stores
        // just the centre. The radius must be small enough for r * 256 to fit an int.
        int x = 0;
        int y = static_cast<int>(r) * 256;
        int p = 320 - 256 * static_cast<int>(r);
        int q = 768;
        while (x <= y) {
            const unsigned int xp = static_cast<unsigned int>(x / 256);
            const unsigned int yp = static_cast<unsigned int>(y / 256);
            // One octant point is mirrored into eight. Where xp is 0 or equals yp, some mirrors
            // coincide and are stored again with the same value. Neither offset exceeds r, so the
            // subtractions stay on the map if the circle's bounding box does.
            Dot(v, cx + xp, cy + yp, pFb);
            Dot(v, cx - xp, cy + yp, pFb);
            Dot(v, cx + xp, cy - yp, pFb);
            Dot(v, cx - xp, cy - yp, pFb);
            Dot(v, cx + yp, cy + xp, pFb);
            Dot(v, cx - yp, cy + xp, pFb);
            Dot(v, cx + yp, cy - xp, pFb);
            Dot(v, cx - yp, cy - xp, pFb);
            // A negative p means the midpoint between the two candidate pixels is inside the
            // circle, so y stays; otherwise y drops by one pixel. q grows in both cases, or it
            // would no longer equal 2x + 3.
            if (p < 0) {
                p += q;
            } else {
                p += 2 * (x - y) + 1280;
                y -= 256;
            }
            x += 256;
            q += 512;
        }
        return 0;
    }

    static int Block(unsigned int v, unsigned int x0, unsigned int y0, unsigned int x1,
                     unsigned int y1, GUIFBMAP *pFb)
    {
        const size_t rowBytes = static_cast<size_t>(pFb->uiHorRes) * Pixel::kBytes;
        unsigned char *pRow = PixelAddress<Pixel>(x0, y0, pFb);
        for (unsigned int y = y0; y <= y1; y++, pRow += rowBytes)
            Row<Pixel>(v, pRow, x1 - x0 + 1);
        return 0;
    }
};

} // namespace

// N is pasted onto both the function names and Pixel, so a new depth needs a Pixel type of that
// name, a declaration in the header, a line below, and a table and case in GetDepthWorkers.
#define GUI_DEFINE_DEPTH_WORKERS(N)                                                                \
    int _DrawPixel##N(unsigned int v, unsigned int x, unsigned int y, GUIFBMAP *pFb)               \
    {                                                                                              \
        return Worker<Pixel##N>::Dot(v, x, y, pFb);                                                \
    }                                                                                              \
    int _DrawHor##N(unsigned int v, unsigned int x0, unsigned int x1, unsigned int y,              \
                    GUIFBMAP *pFb)                                                                 \
    {                                                                                              \
        return Worker<Pixel##N>::Hor(v, x0, x1, y, pFb);                                           \
    }                                                                                              \
    int _DrawVer##N(unsigned int v, unsigned int x, unsigned int y0, unsigned int y1,              \
                    GUIFBMAP *pFb)                                                                 \
    {                                                                                              \
        return Worker<Pixel##N>::Ver(v, x, y0, y1, pFb);                                           \
    }                                                                                              \
    int _DrawBias##N(unsigned int v, unsigned int x0, unsigned int y0, unsigned int x1,            \
                     unsigned int y1, GUIFBMAP *pFb)                                               \
    {                                                                                              \
        return Worker<Pixel##N>::Bias(v, x0, y0, x1, y1, pFb);                                     \
    }                                                                                              \
    int _DrawCircle##N(unsigned int v, unsigned int x, unsigned int y, unsigned int r,             \
                       GUIFBMAP *pFb)                                                              \
    {                                                                                              \
        return Worker<Pixel##N>::Circle(v, x, y, r, pFb);                                          \
    }                                                                                              \
    int _DrawBlock##N(unsigned int v, unsigned int x0, unsigned int y0, unsigned int x1,           \
                      unsigned int y1, GUIFBMAP *pFb)                                              \
    {                                                                                              \
        return Worker<Pixel##N>::Block(v, x0, y0, x1, y1, pFb);                                    \
    }

GUI_DEFINE_DEPTH_WORKERS(8)
GUI_DEFINE_DEPTH_WORKERS(16)
GUI_DEFINE_DEPTH_WORKERS(24)
GUI_DEFINE_DEPTH_WORKERS(32)

const GUIDEPTH_WORKERS *GetDepthWorkers(unsigned int uiPixelBits)
{
    // The order must match the struct's fields. The Hor, Ver and Circle workers share one function
    // type, as do Bias and Block, so a swapped pair would still compile. Static storage keeps the
    // returned pointer valid after the call.
    static constexpr GUIDEPTH_WORKERS kWorkers8 = {_DrawPixel8, _DrawHor8,    _DrawVer8,
                                                   _DrawBias8,  _DrawCircle8, _DrawBlock8};
    static constexpr GUIDEPTH_WORKERS kWorkers16 = {_DrawPixel16, _DrawHor16,    _DrawVer16,
                                                    _DrawBias16,  _DrawCircle16, _DrawBlock16};
    static constexpr GUIDEPTH_WORKERS kWorkers24 = {_DrawPixel24, _DrawHor24,    _DrawVer24,
                                                    _DrawBias24,  _DrawCircle24, _DrawBlock24};
    static constexpr GUIDEPTH_WORKERS kWorkers32 = {_DrawPixel32, _DrawHor32,    _DrawVer32,
                                                    _DrawBias32,  _DrawCircle32, _DrawBlock32};
    switch (uiPixelBits) {
    case 8:
        return &kWorkers8;
    case 16:
        return &kWorkers16;
    case 24:
        return &kWorkers24;
    case 32:
        return &kWorkers32;
    default:
        return nullptr;
    }
}
