#include "gui/blit.h"

#include "gui/colour.h"
#include "gui/gather_rows.h"
#include "gui/palette.h"
#include "gui/pixel.h"
#include "gui/pixel_rows.h"
#include "gui/vector_clones.h"

#include <cstring>
#include <type_traits>

// The row loops write each screen pixel straight from the image's bytes,
// with nothing in the loop the compiler's vectoriser cannot take (no
// colour packed and unpacked on the way, no call, no condition that skips
// a store), so that on a processor with vector units it converts many
// pixels per instruction; on the instrument it is a plain tight loop.
#define GUI_ROW_BODY inline __attribute__((always_inline))

namespace
{

// Image depth 24: blue, green and red into the screen's encoding; a 24-bit
// screen stores the very same bytes.
template <class Pixel>
GUI_ROW_BODY void Row24(const unsigned char *__restrict pSrc, unsigned char *__restrict pDst,
                        size_t uiCount)
{
    if constexpr (std::is_same_v<Pixel, Pixel24>) {
        memcpy(pDst, pSrc, 3 * uiCount);
    } else {
        for (size_t i = 0; i < uiCount; i++)
            Pixel::StoreBgr(pDst + Pixel::kBytes * i, pSrc[3 * i], pSrc[3 * i + 1],
                            pSrc[3 * i + 2]);
    }
}

// Image depth 8: every index through the table of its screen encodings.
template <class Pixel>
GUI_ROW_BODY void Row8(const unsigned char *__restrict pSrc, unsigned char *__restrict pDst,
                       size_t uiCount, const uint32_t *__restrict pLut)
{
#pragma GCC unroll 8
    for (size_t i = 0; i < uiCount; i++)
        Pixel::StoreRgb(pDst + Pixel::kBytes * i, pLut[pSrc[i]]);
}

// One pixel of a depth-1 image: set bits in the foreground, clear bits in
// the background, or, over a transparent background, what the screen
// holds.
template <class Pixel, bool bOver>
GUI_ROW_BODY void PutBit(unsigned char *pDst, bool bSet, uint32_t uiFg, uint32_t uiBg)
{
    Pixel::StoreValue(pDst, bSet ? uiFg : bOver ? Pixel::Load(pDst) : uiBg);
}

// Image depth 1: eight pixels per whole source byte, then the bits of a
// last, partly used byte.
template <class Pixel, bool bOver>
GUI_ROW_BODY void Row1(const unsigned char *__restrict pSrc, unsigned char *__restrict pDst,
                       size_t uiCount, uint32_t uiFg, uint32_t uiBg)
{
    constexpr size_t kBytes = Pixel::kBytes;
    const size_t uiWhole = uiCount / 8;
    for (size_t j = 0; j < uiWhole; j++) {
        const unsigned int uiBits = pSrc[j];
        unsigned char *pEight = pDst + 8 * kBytes * j;
        for (unsigned int k = 0; k < 8; k++)
            PutBit<Pixel, bOver>(pEight + kBytes * k, (uiBits & (0x80u >> k)) != 0, uiFg, uiBg);
    }
    for (size_t x = 8 * uiWhole; x < uiCount; x++)
        PutBit<Pixel, bOver>(pDst + kBytes * x, (pSrc[x / 8] & (0x80u >> (x % 8))) != 0, uiFg,
                             uiBg);
}

#include "gui/arm_rows.h"

} // namespace

// Image depth 8 at one screen depth: the plain loop, and where the
// processor gathers, the gathers for the row's whole groups and the plain
// loop for the pixels after them.
namespace blit_rows
{
using Row8Function = void (*)(const unsigned char *, unsigned char *, size_t, const uint32_t *);

#if defined(GUI_AVX2_VERSIONS)
#define GUI_DEFINE_GATHER_ROW8(N)                                                                  \
    GUI_AVX2_VERSION void Row8To##N(const unsigned char *pSrc, unsigned char *pDst, size_t n,      \
                                    const uint32_t *pLut)                                          \
    {                                                                                              \
        const size_t uiDone = GatherRow8To##N(pSrc, pDst, n, pLut);                                \
        Row8<Pixel##N>(pSrc + uiDone, pDst + Pixel##N::kBytes * uiDone, n - uiDone, pLut);         \
    }
#else
#define GUI_DEFINE_GATHER_ROW8(N)
#endif

#define GUI_DEFINE_ROW8(N)                                                                         \
    GUI_BASELINE_VERSION void Row8To##N(const unsigned char *pSrc, unsigned char *pDst, size_t n,  \
                                        const uint32_t *pLut)                                      \
    {                                                                                              \
        Row8<Pixel##N>(pSrc, pDst, n, pLut);                                                       \
    }                                                                                              \
    GUI_DEFINE_GATHER_ROW8(N)

GUI_DEFINE_ROW8(16)
GUI_DEFINE_ROW8(24)
GUI_DEFINE_ROW8(32)

} // namespace blit_rows

namespace
{

// The other row functions of one screen depth, each built in the vector
// variants of this processor.
#define GUI_DEFINE_ROWS(N)                                                                         \
    GUI_VECTOR_CLONES void Row24To##N(const unsigned char *pSrc, unsigned char *pDst, size_t n)    \
    {                                                                                              \
        Row24<Pixel##N>(pSrc, pDst, n);                                                            \
    }                                                                                              \
    GUI_VECTOR_CLONES void Row1To##N(const unsigned char *pSrc, unsigned char *pDst, size_t n,     \
                                     uint32_t uiFg, uint32_t uiBg)                                 \
    {                                                                                              \
        Row1<Pixel##N, false>(pSrc, pDst, n, uiFg, uiBg);                                          \
    }                                                                                              \
    GUI_VECTOR_CLONES void Row1OverTo##N(const unsigned char *pSrc, unsigned char *pDst, size_t n, \
                                         uint32_t uiFg, uint32_t uiBg)                             \
    {                                                                                              \
        Row1<Pixel##N, true>(pSrc, pDst, n, uiFg, uiBg);                                           \
    }                                                                                              \
    struct Rows##N {                                                                               \
        using Pixel = Pixel##N;                                                                    \
        static constexpr auto From24 = Row24To##N;                                                 \
        static constexpr blit_rows::Row8Function From8 = blit_rows::Row8To##N;                     \
        static constexpr auto From1 = Row1To##N;                                                   \
        static constexpr auto From1Over = Row1OverTo##N;                                           \
    };

GUI_DEFINE_ROWS(16)
GUI_DEFINE_ROWS(24)
GUI_DEFINE_ROWS(32)

// Calls row(source row, screen row, width) for every displayed row: the
// source steps by the full data row, the screen by its row length.
template <class Pixel, class Row> int ForEachRow(const GUIIMAGE *pImg, const GUIFBMAP *pFb, Row row)
{
    const unsigned char *pSrc = pImg->pImgData;
    const size_t srcStride = ImageRowBytes(pImg);
    unsigned char *pDst =
        static_cast<unsigned char *>(pFb->pMapBuff) +
        (static_cast<size_t>(pImg->uiPlaceY) * pFb->uiHorRes + pImg->uiPlaceX) * Pixel::kBytes;
    const size_t dstStride = static_cast<size_t>(pFb->uiHorRes) * Pixel::kBytes;
    for (unsigned int y = 0; y < pImg->uiDispHeight; y++, pSrc += srcStride, pDst += dstStride)
        row(pSrc, pDst, pImg->uiDispWidth);
    return 0;
}

// Set bits in the foreground; clear bits in the background, or untouched
// when the background is GUI_NO_COLOR.
template <class Rows> int BlitDepth1(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    using Pixel = typename Rows::Pixel;
    if (pImg->uiFgColor == GUI_NO_COLOR)
        return 0;
    const uint32_t uiFg = Pixel::Encode(pImg->uiFgColor);
    const uint32_t uiBg = Pixel::Encode(pImg->uiBgColor);
    // Each row function called by name, not through a pointer chosen at
    // run time, so that where it is a plain function (the instrument) the
    // compiler can put it in the loop: a glyph's row is a few pixels, and
    // a call a row would cost as much as drawing them.
    if (pImg->uiBgColor == GUI_NO_COLOR) {
        return ForEachRow<Pixel>(pImg, pFb,
                                 [=](const unsigned char *pSrc, unsigned char *pDst, size_t n) {
                                     Rows::From1Over(pSrc, pDst, n, uiFg, uiBg);
                                 });
    }
    return ForEachRow<Pixel>(pImg, pFb,
                             [=](const unsigned char *pSrc, unsigned char *pDst, size_t n) {
                                 Rows::From1(pSrc, pDst, n, uiFg, uiBg);
                             });
}

// Every index is encoded once per display; indices beyond a short palette
// show black rather than whatever lies after the table.
template <class Rows> int BlitDepth8(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    using Pixel = typename Rows::Pixel;
    const GUIPALETTE *pPal = pImg->pRefPal;
    uint32_t lut[256];
    for (int i = 0; i < 256; i++) {
        lut[i] = i < pPal->iPalLength
                     ? Pixel::Encode(
                           MakeColor(pPal->pRedValue[i], pPal->pGreenValue[i], pPal->pBlueValue[i]))
                     : Pixel::Encode(0);
    }
    return ForEachRow<Pixel>(pImg, pFb,
                             [&lut](const unsigned char *pSrc, unsigned char *pDst, size_t n) {
                                 Rows::From8(pSrc, pDst, n, lut);
                             });
}

// Onto a 16-bit screen a row the same as the one above it (panels and
// frames repeat theirs for most of their height) is the screen row above
// copied, not converted again: comparing and copying cost a fraction of
// converting. A 24-bit screen copies every row anyway, and a 32-bit one
// keeps each pixel's fourth byte from its own row.
template <class Rows> int BlitDepth24(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    using Pixel = typename Rows::Pixel;
    if constexpr (!std::is_same_v<Pixel, Pixel16>) {
        return ForEachRow<Pixel>(pImg, pFb, Rows::From24);
    } else {
        const size_t srcStride = ImageRowBytes(pImg);
        const size_t dstStride = static_cast<size_t>(pFb->uiHorRes) * Pixel::kBytes;
        const unsigned char *pFirst = pImg->pImgData;
        return ForEachRow<Pixel>(
            pImg, pFb, [=](const unsigned char *pSrc, unsigned char *pDst, size_t n) {
                if (pSrc != pFirst && SamePixelRow(pSrc - srcStride, pSrc, 3 * n))
                    CopyPixelRow(pDst - dstStride, pDst, Pixel::kBytes * n);
                else
                    Rows::From24(pSrc, pDst, n);
            });
    }
}

int DrawNothing(GUIIMAGE *, GUIFBMAP *)
{
    return 0;
}

} // namespace

int _Image1Fb8(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    return DrawNothing(pImg, pFb);
}
int _Image8Fb8(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    return DrawNothing(pImg, pFb);
}
int _Image24Fb8(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    return DrawNothing(pImg, pFb);
}

#define GUI_DEFINE_BLITTERS(N)                                                                     \
    int _Image1Fb##N(GUIIMAGE *pImg, GUIFBMAP *pFb)                                                \
    {                                                                                              \
        return BlitDepth1<Rows##N>(pImg, pFb);                                                     \
    }                                                                                              \
    int _Image8Fb##N(GUIIMAGE *pImg, GUIFBMAP *pFb)                                                \
    {                                                                                              \
        return BlitDepth8<Rows##N>(pImg, pFb);                                                     \
    }                                                                                              \
    int _Image24Fb##N(GUIIMAGE *pImg, GUIFBMAP *pFb)                                               \
    {                                                                                              \
        return BlitDepth24<Rows##N>(pImg, pFb);                                                    \
    }

GUI_DEFINE_BLITTERS(16)
GUI_DEFINE_BLITTERS(24)
GUI_DEFINE_BLITTERS(32)

GUIBLITTER GetBlitter(unsigned int uiImgDepth, unsigned int uiScreenBits)
{
    // Rows: screen depth 8, 16, 24, 32; columns: image depth 1, 8, 24.
    static constexpr GUIBLITTER kTable[4][3] = {
        {_Image1Fb8, _Image8Fb8, _Image24Fb8},
        {_Image1Fb16, _Image8Fb16, _Image24Fb16},
        {_Image1Fb24, _Image8Fb24, _Image24Fb24},
        {_Image1Fb32, _Image8Fb32, _Image24Fb32},
    };
    int iColumn;
    switch (uiImgDepth) {
    case 1:
        iColumn = 0;
        break;
    case 8:
        iColumn = 1;
        break;
    case 24:
        iColumn = 2;
        break;
    default:
        return nullptr;
    }
    if (uiScreenBits % 8 != 0 || uiScreenBits < 8 || uiScreenBits > 32)
        return nullptr;
    return kTable[uiScreenBits / 8 - 1][iColumn];
}
