#include "gui/gather_rows.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Only these functions use AVX2: the loader runs them on processors that
// have it and nothing else of the program changes.
#define GUI_AVX2 __attribute__((target("avx2")))

namespace
{

// The table entries of the eight indices at pSrc, one per 32-bit lane.
GUI_AVX2 inline __m256i GatherEight(const unsigned char *pSrc, const uint32_t *pLut)
{
    const __m256i indices =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pSrc)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int *>(pLut), indices, 4);
}

GUI_AVX2 inline void Store32(unsigned char *pDst, __m256i value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(pDst), value);
}

} // namespace

// Sixteen 565 words (each entry fits 16 bits, so packing cannot saturate)
// per 32-byte store; the pack interleaves the two halves' lanes, the
// permutation puts them back in order.
GUI_AVX2 size_t GatherRow8To16(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                               const uint32_t *pLut)
{
    size_t i = 0;
    for (; i + 16 <= uiCount; i += 16) {
        const __m256i words =
            _mm256_packus_epi32(GatherEight(pSrc + i, pLut), GatherEight(pSrc + i + 8, pLut));
        Store32(pDst + 2 * i, _mm256_permute4x64_epi64(words, 0xD8));
    }
    return i;
}

// Each entry's three low bytes, packed to 24 contiguous bytes. The store
// writes 32: the eight bytes past the group belong to the next pixels of
// the row, which are written after it, so a group is only taken while
// three more pixels follow it.
GUI_AVX2 size_t GatherRow8To24(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                               const uint32_t *pLut)
{
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    for (; i + 11 <= uiCount; i += 8) {
        const __m256i packed = _mm256_shuffle_epi8(GatherEight(pSrc + i, pLut), lanes);
        Store32(pDst + 3 * i, _mm256_permutevar8x32_epi32(packed, join));
    }
    return i;
}

// Blue, green and red from the entry; the screen's fourth byte stays.
GUI_AVX2 size_t GatherRow8To32(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                               const uint32_t *pLut)
{
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= uiCount; i += 8) {
        unsigned char *pEight = pDst + 4 * i;
        const __m256i screen = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pEight));
        Store32(pEight, _mm256_blendv_epi8(GatherEight(pSrc + i, pLut), screen, fourth));
    }
    return i;
}

#endif
