// Copies of rectangles of pixels already in the screen's encoding: a kept
// picture (gui/bitmap_cache.h) drawn onto the screen.
#pragma once

#include <cstddef>

struct GUIPIXELROWS {
    const unsigned char *pSrc; // the first pixel of the first row
    size_t uiSrcStride;        // bytes from one row to the next
    unsigned char *pDst;
    size_t uiDstStride;
    unsigned int uiWidth, uiHeight; // pixels
};

// Whether two rows of uiBytes bytes are the same.
bool SamePixelRow(const unsigned char *pA, const unsigned char *pB, size_t uiBytes);
// One row of uiBytes bytes.
void CopyPixelRow(const unsigned char *pSrc, unsigned char *pDst, size_t uiBytes);
// Every row copied whole: pixels of uiPixelBytes bytes.
void CopyRows(const GUIPIXELROWS &Rows, size_t uiPixelBytes);
// 32-bit pixels whose fourth byte stays as the screen holds it (the
// source's is 0).
void CopyRowsKeepingFourthByte(const GUIPIXELROWS &Rows);
