#include "gui/pixel_rows.h"

#include "gui/pixel.h"

#include <cstring>

// The C library's copy moves whole blocks of words with ldm/stm on the
// instrument's ARM9 and vector registers on a PC: a row is one call.
void CopyRows(const GUIPIXELROWS &Rows, size_t uiPixelBytes)
{
    const size_t uiRowBytes = Rows.uiWidth * uiPixelBytes;
    const unsigned char *pSrc = Rows.pSrc;
    unsigned char *pDst = Rows.pDst;
    for (unsigned int y = 0; y < Rows.uiHeight;
         y++, pSrc += Rows.uiSrcStride, pDst += Rows.uiDstStride)
        memcpy(pDst, pSrc, uiRowBytes);
}

void CopyRowsKeepingFourthByte(const GUIPIXELROWS &Rows)
{
    const unsigned char *pSrc = Rows.pSrc;
    unsigned char *pDst = Rows.pDst;
    for (unsigned int y = 0; y < Rows.uiHeight;
         y++, pSrc += Rows.uiSrcStride, pDst += Rows.uiDstStride) {
        for (size_t x = 0; x < Rows.uiWidth; x++)
            Pixel32::StoreRgb(pDst + 4 * x, Pixel32::Load(pSrc + 4 * x));
    }
}
