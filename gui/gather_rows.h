// Rows of 8-bit images on x86-64 processors with AVX2: eight entries of
// the table of screen encodings fetched by one gather instruction. The
// compiler's vectoriser does not gather through byte indices, so these
// are written with the processor's intrinsics. Each converts the whole
// groups of eight or sixteen pixels at the start of the row and returns
// how many pixels it wrote; the blitter's plain loop does the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
size_t GatherRow8To16(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                      const uint32_t *pLut);
size_t GatherRow8To24(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                      const uint32_t *pLut);
size_t GatherRow8To32(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                      const uint32_t *pLut);
#endif
