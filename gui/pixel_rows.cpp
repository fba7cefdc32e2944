#include "gui/pixel_rows.h"

#include "gui/pixel.h"

#include <cstdint>
#include <cstring>

#if defined(__arm__)
namespace
{

// Blocks of 64 bytes, each two ldm/stm pairs of eight words: six
// instructions for 64 bytes, where the C library's copy of the
// instrument's ARM9 takes five for 32.
void CopyBlocks(const unsigned char *&pSrc, unsigned char *&pDst, size_t uiBlocks)
{
    asm volatile("1:  ldmia  %[s]!, {r3-r10}\n"
                 "    stmia  %[d]!, {r3-r10}\n"
                 "    ldmia  %[s]!, {r3-r10}\n"
                 "    stmia  %[d]!, {r3-r10}\n"
                 "    subs   %[n], %[n], #1\n"
                 "    bne    1b\n"
                 : [s] "+r"(pSrc), [d] "+r"(pDst), [n] "+r"(uiBlocks)
                 :
                 : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
}

// Whether the blocks of 16 bytes at two words are the same, four words
// of each loaded at once: nine instructions a block, and as few as that
// for rows that differ from their start.
bool SameBlocks(const unsigned char *pA, const unsigned char *pB, size_t uiBlocks)
{
    asm volatile("1:  ldmia  %[a]!, {r3-r6}\n"
                 "    ldmia  %[b]!, {r7-r10}\n"
                 "    cmp    r3, r7\n"
                 "    cmpeq  r4, r8\n"
                 "    cmpeq  r5, r9\n"
                 "    cmpeq  r6, r10\n"
                 "    bne    2f\n"
                 "    subs   %[n], %[n], #1\n"
                 "    bne    1b\n"
                 "2:\n"
                 : [a] "+r"(pA), [b] "+r"(pB), [n] "+r"(uiBlocks)
                 :
                 : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
    return uiBlocks == 0;
}

} // namespace

bool SamePixelRow(const unsigned char *pA, const unsigned char *pB, size_t uiBytes)
{
    if (((reinterpret_cast<uintptr_t>(pA) | reinterpret_cast<uintptr_t>(pB)) & 3) != 0 ||
        uiBytes < 16)
        return memcmp(pA, pB, uiBytes) == 0;
    const size_t uiBlockBytes = uiBytes & ~static_cast<size_t>(15);
    return SameBlocks(pA, pB, uiBlockBytes / 16) &&
           memcmp(pA + uiBlockBytes, pB + uiBlockBytes, uiBytes - uiBlockBytes) == 0;
}

// The bytes up to the screen's next word, the blocks, and the rest; rows
// that lie differently within a word (ldm and stm move aligned words
// only) and rows shorter than a block go to the C library whole.
void CopyPixelRow(const unsigned char *pSrc, unsigned char *pDst, size_t uiBytes)
{
    const size_t uiLead = (0u - reinterpret_cast<uintptr_t>(pDst)) & 3;
    if (((reinterpret_cast<uintptr_t>(pSrc) ^ reinterpret_cast<uintptr_t>(pDst)) & 3) != 0 ||
        uiBytes < uiLead + 64) {
        memcpy(pDst, pSrc, uiBytes);
        return;
    }
    for (size_t i = 0; i < uiLead; i++)
        *pDst++ = *pSrc++;
    uiBytes -= uiLead;
    CopyBlocks(pSrc, pDst, uiBytes / 64);
    if (uiBytes % 64 != 0)
        memcpy(pDst, pSrc, uiBytes % 64);
}
#else
// The C library's comparison and copy move whole blocks with vector
// registers on a PC.
bool SamePixelRow(const unsigned char *pA, const unsigned char *pB, size_t uiBytes)
{
    return memcmp(pA, pB, uiBytes) == 0;
}

void CopyPixelRow(const unsigned char *pSrc, unsigned char *pDst, size_t uiBytes)
{
    memcpy(pDst, pSrc, uiBytes);
}
#endif

void CopyRows(const GUIPIXELROWS &Rows, size_t uiPixelBytes)
{
    const size_t uiRowBytes = Rows.uiWidth * uiPixelBytes;
    const unsigned char *pSrc = Rows.pSrc;
    unsigned char *pDst = Rows.pDst;
    for (unsigned int y = 0; y < Rows.uiHeight;
         y++, pSrc += Rows.uiSrcStride, pDst += Rows.uiDstStride)
        CopyPixelRow(pSrc, pDst, uiRowBytes);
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
