#include "gui/blit.h"

#include "gui/colour.h"
#include "gui/palette.h"
#include "gui/pixel.h"

namespace
{

// The rows a blitter walks: source and destination start and stride.
struct Rows {
    const unsigned char *pSrc;
    size_t srcStride;
    unsigned char *pDst;
    size_t dstStride;
    unsigned int uiWidth;
    unsigned int uiHeight;
};

template <class Pixel> Rows RowsOf(const GUIIMAGE *pImg, const GUIFBMAP *pFb)
{
    Rows rows;
    rows.pSrc = pImg->pImgData;
    rows.srcStride = ImageRowBytes(pImg);
    rows.pDst =
        static_cast<unsigned char *>(pFb->pMapBuff) +
        (static_cast<size_t>(pImg->uiPlaceY) * pFb->uiHorRes + pImg->uiPlaceX) * Pixel::kBytes;
    rows.dstStride = static_cast<size_t>(pFb->uiHorRes) * Pixel::kBytes;
    rows.uiWidth = pImg->uiDispWidth;
    rows.uiHeight = pImg->uiDispHeight;
    return rows;
}

inline bool BitSet(const unsigned char *pRow, unsigned int x)
{
    return ((pRow[x >> 3] >> (7 - (x & 7))) & 1) != 0;
}

// Calls put(source row, x, destination) for every drawn pixel, two pixels
// per turn; `put` is inlined, so a row costs no call per pixel.
template <class Pixel, class Put> int ForEachPixel(GUIIMAGE *pImg, GUIFBMAP *pFb, Put put)
{
    Rows rows = RowsOf<Pixel>(pImg, pFb);
    for (unsigned int y = 0; y < rows.uiHeight; y++) {
        unsigned char *pDst = rows.pDst;
        unsigned int x = 0;
        for (; x + 1 < rows.uiWidth; x += 2, pDst += 2 * Pixel::kBytes) {
            put(rows.pSrc, x, pDst);
            put(rows.pSrc, x + 1, pDst + Pixel::kBytes);
        }
        if (x < rows.uiWidth)
            put(rows.pSrc, x, pDst);
        rows.pSrc += rows.srcStride;
        rows.pDst += rows.dstStride;
    }
    return 0;
}

// Set bits in the foreground; clear bits in the background, or untouched
// when the background is GUI_NO_COLOR.
template <class Pixel> int BlitDepth1(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    if (pImg->uiFgColor == GUI_NO_COLOR)
        return 0;
    const uint32_t fg = Pixel::Encode(pImg->uiFgColor);
    const bool opaque = pImg->uiBgColor != GUI_NO_COLOR;
    const uint32_t bg = Pixel::Encode(pImg->uiBgColor);
    return ForEachPixel<Pixel>(pImg, pFb,
                               [=](const unsigned char *pRow, unsigned int x, unsigned char *pDst) {
                                   if (BitSet(pRow, x))
                                       Pixel::StoreValue(pDst, fg);
                                   else if (opaque)
                                       Pixel::StoreValue(pDst, bg);
                               });
}

// Every index is encoded once per display; indices beyond a short palette
// show black rather than whatever lies after the table.
template <class Pixel> int BlitDepth8(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    const GUIPALETTE *pPal = pImg->pRefPal;
    uint32_t lut[256];
    for (int i = 0; i < 256; i++) {
        lut[i] = i < pPal->iPalLength
                     ? Pixel::Encode(
                           MakeColor(pPal->pRedValue[i], pPal->pGreenValue[i], pPal->pBlueValue[i]))
                     : Pixel::Encode(0);
    }
    return ForEachPixel<Pixel>(
        pImg, pFb, [&lut](const unsigned char *pRow, unsigned int x, unsigned char *pDst) {
            Pixel::StoreRgb(pDst, lut[pRow[x]]);
        });
}

template <class Pixel> int BlitDepth24(GUIIMAGE *pImg, GUIFBMAP *pFb)
{
    return ForEachPixel<Pixel>(
        pImg, pFb, [](const unsigned char *pRow, unsigned int x, unsigned char *pDst) {
            const unsigned char *pSrc = pRow + 3 * x;
            Pixel::StoreRgb(pDst, Pixel::Encode(MakeColor(pSrc[2], pSrc[1], pSrc[0])));
        });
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
        return BlitDepth1<Pixel##N>(pImg, pFb);                                                    \
    }                                                                                              \
    int _Image8Fb##N(GUIIMAGE *pImg, GUIFBMAP *pFb)                                                \
    {                                                                                              \
        return BlitDepth8<Pixel##N>(pImg, pFb);                                                    \
    }                                                                                              \
    int _Image24Fb##N(GUIIMAGE *pImg, GUIFBMAP *pFb)                                               \
    {                                                                                              \
        return BlitDepth24<Pixel##N>(pImg, pFb);                                                   \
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
