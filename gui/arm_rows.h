// The image rows onto the instrument's 16-bit panel, written for its ARM9
// (ARMv5TE: no vector unit, no unaligned word access, a barrel shifter on
// every operand, conditional execution): the loops blit.cpp's templates
// take on that processor in place of the byte-wise ones a PC's vectoriser
// prefers. Included by blit.cpp only, after its templates.
#pragma once

#if defined(__arm__)

namespace arm_rows
{

// Four pixels: three words of blue-green-red loaded at once (w0 = B0 G0
// R0 B1, w1 = G1 R1 B2 G2, w2 = R2 B3 G3 R3, lowest byte first), every
// component's top bits ANDed straight into place with a mask held in a
// register (an immediate mask would cost a shift and an AND), the second
// pixel of each pair joined sixteen bits up, and the two words stored at
// once: 23 instructions.
#define GUI_ARM_FOUR_24_TO_565                                                                     \
    "    ldmia  %[s]!, {%[w0], %[w1], %[w2]}\n"                                                    \
    "    and    %[o0], %[mb], %[w0], lsr #3\n"                                                     \
    "    and    %[t], %[mg], %[w0], lsr #5\n"                                                      \
    "    orr    %[o0], %[o0], %[t]\n"                                                              \
    "    and    %[t], %[mr], %[w0], lsr #8\n"                                                      \
    "    orr    %[o0], %[o0], %[t]\n"                                                              \
    "    and    %[t], %[mg], %[w1], lsl #3\n"                                                      \
    "    orr    %[t], %[t], %[w0], lsr #27\n"                                                      \
    "    orr    %[o0], %[o0], %[t], lsl #16\n"                                                     \
    "    and    %[t], %[mr], %[w1]\n"                                                              \
    "    orr    %[o0], %[o0], %[t], lsl #16\n"                                                     \
    "    and    %[o1], %[mb], %[w1], lsr #19\n"                                                    \
    "    and    %[t], %[mg], %[w1], lsr #21\n"                                                     \
    "    orr    %[o1], %[o1], %[t]\n"                                                              \
    "    and    %[t], %[mr], %[w2], lsl #8\n"                                                      \
    "    orr    %[o1], %[o1], %[t]\n"                                                              \
    "    and    %[t], %[mb], %[w2], lsr #11\n"                                                     \
    "    orr    %[o1], %[o1], %[t], lsl #16\n"                                                     \
    "    and    %[t], %[mg], %[w2], lsr #13\n"                                                     \
    "    orr    %[o1], %[o1], %[t], lsl #16\n"                                                     \
    "    and    %[t], %[mr], %[w2], lsr #16\n"                                                     \
    "    orr    %[o1], %[o1], %[t], lsl #16\n"                                                     \
    "    stmia  %[d]!, {%[o0], %[o1]}\n"

// Eight pixels a turn (two groups of four and the loop's two
// instructions), then four more when half a turn is left. Written out,
// because the compiler runs out of registers and spills in this loop. The
// registers are fixed for ldm and stm, which take them in ascending order.
inline void Groups24To565(const unsigned char *&pSrc, unsigned char *&pDst, size_t uiGroups)
{
    register const unsigned char *s asm("r0") = pSrc;
    register unsigned char *d asm("r1") = pDst;
    register size_t n asm("r2") = uiGroups / 2;
    register uint32_t mb asm("r3") = 0x1Fu;
    register uint32_t mg asm("r10") = 0x7E0u;
    register uint32_t mr asm("r12") = 0xF800u;
    register uint32_t w0 asm("r4"), w1 asm("r5"), w2 asm("r6");
    register uint32_t o0 asm("r7"), o1 asm("r8"), t asm("r9");
    asm volatile("    cmp    %[n], #0\n"
                 "    beq    2f\n"
                 "1:\n" GUI_ARM_FOUR_24_TO_565 GUI_ARM_FOUR_24_TO_565 "    subs   %[n], %[n], #1\n"
                 "    bne    1b\n"
                 "2:\n"
                 "    tst    %[odd], #1\n"
                 "    beq    3f\n" GUI_ARM_FOUR_24_TO_565 "3:\n"
                 : [s] "+r"(s), [d] "+r"(d), [n] "+r"(n), [w0] "=&r"(w0), [w1] "=&r"(w1),
                   [w2] "=&r"(w2), [o0] "=&r"(o0), [o1] "=&r"(o1), [t] "=&r"(t)
                 : [mb] "r"(mb), [mg] "r"(mg), [mr] "r"(mr), [odd] "r"(uiGroups)
                 : "cc", "memory");
    pSrc = s;
    pDst = d;
}
#undef GUI_ARM_FOUR_24_TO_565

// Pixels one by one until the source is at a word and the screen at a
// pair, then four pixels from three words into two, then the rest.
inline void Row24To565(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount)
{
    while (uiCount > 0 && ((reinterpret_cast<uintptr_t>(pSrc) & 3) != 0 ||
                           (reinterpret_cast<uintptr_t>(pDst) & 3) != 0)) {
        Pixel16::StoreBgr(pDst, pSrc[0], pSrc[1], pSrc[2]);
        pSrc += 3;
        pDst += 2;
        uiCount--;
        // A screen position at a pair and a source at a word come
        // together within four pixels, or (odd screen position with a
        // source at a word) never: the rest goes pixel by pixel.
        if ((reinterpret_cast<uintptr_t>(pSrc) & 3) == 0 &&
            (reinterpret_cast<uintptr_t>(pDst) & 3) != 0)
            break;
    }
    if ((reinterpret_cast<uintptr_t>(pDst) & 3) == 0) {
        if (uiCount >= 4)
            Groups24To565(pSrc, pDst, uiCount / 4);
        uiCount %= 4;
    }
    for (; uiCount > 0; uiCount--, pSrc += 3, pDst += 2)
        Pixel16::StoreBgr(pDst, pSrc[0], pSrc[1], pSrc[2]);
}

// Eight 8-bit pixels: each index loaded as a byte straight into the
// table's address (a word of indices would cost an instruction each to
// take apart), each pair of table entries joined into a word, the four
// words stored at once: 21 instructions.
#define GUI_ARM_EIGHT_8_TO_565                                                                     \
    GUI_ARM_PAIR_8_TO_565("o0")                                                                    \
    GUI_ARM_PAIR_8_TO_565("o1")                                                                    \
    GUI_ARM_PAIR_8_TO_565("o2")                                                                    \
    GUI_ARM_PAIR_8_TO_565("o3")                                                                    \
    "    stmia  %[d]!, {%[o0], %[o1], %[o2], %[o3]}\n"
#define GUI_ARM_PAIR_8_TO_565(o)                                                                   \
    "    ldrb   %[t], [%[s]], #1\n"                                                                \
    "    ldr    %[" o "], [%[lut], %[t], lsl #2]\n"                                                \
    "    ldrb   %[t], [%[s]], #1\n"                                                                \
    "    ldr    %[t], [%[lut], %[t], lsl #2]\n"                                                    \
    "    orr    %[" o "], %[" o "], %[t], lsl #16\n"

// Sixteen pixels a turn (two groups of eight and the loop's two
// instructions), then eight more when half a turn is left. The registers
// are fixed for stm, which takes them in ascending order.
inline void Eights8To565(const unsigned char *&pSrc, unsigned char *&pDst, size_t uiEights,
                         const uint32_t *pLut)
{
    register const unsigned char *s asm("r0") = pSrc;
    register unsigned char *d asm("r1") = pDst;
    register size_t n asm("r2") = uiEights / 2;
    register const uint32_t *lut asm("r3") = pLut;
    register uint32_t o0 asm("r4"), o1 asm("r5"), o2 asm("r6"), o3 asm("r7"), t asm("r12");
    asm volatile("    cmp    %[n], #0\n"
                 "    beq    2f\n"
                 "1:\n" GUI_ARM_EIGHT_8_TO_565 GUI_ARM_EIGHT_8_TO_565 "    subs   %[n], %[n], #1\n"
                 "    bne    1b\n"
                 "2:\n"
                 "    tst    %[odd], #1\n"
                 "    beq    3f\n" GUI_ARM_EIGHT_8_TO_565 "3:\n"
                 : [s] "+r"(s), [d] "+r"(d), [n] "+r"(n), [o0] "=&r"(o0), [o1] "=&r"(o1),
                   [o2] "=&r"(o2), [o3] "=&r"(o3), [t] "=&r"(t)
                 : [lut] "r"(lut), [odd] "r"(uiEights)
                 : "cc", "memory");
    pSrc = s;
    pDst = d;
}
#undef GUI_ARM_EIGHT_8_TO_565
#undef GUI_ARM_PAIR_8_TO_565

// A pixel alone when the screen position is not at a pair, then groups of
// eight, then the rest.
inline void Row8To565(const unsigned char *pSrc, unsigned char *pDst, size_t uiCount,
                      const uint32_t *pLut)
{
    if (uiCount > 0 && (reinterpret_cast<uintptr_t>(pDst) & 3) != 0) {
        Pixel16::StoreValue(pDst, pLut[*pSrc]);
        pSrc++;
        pDst += 2;
        uiCount--;
    }
    if (uiCount >= 8) {
        Eights8To565(pSrc, pDst, uiCount / 8, pLut);
        uiCount %= 8;
    }
    for (; uiCount > 0; uiCount--, pSrc++, pDst += 2)
        Pixel16::StoreValue(pDst, pLut[*pSrc]);
}

// One pixel of a depth-1 image: a set bit in the foreground; a clear one
// in the background, or left as the screen holds it (a conditional store,
// no load).
template <bool bOver>
inline void PutBit565(unsigned char *pDst, bool bSet, uint32_t uiFg, uint32_t uiBg)
{
    if (bSet)
        Pixel16::StoreValue(pDst, uiFg);
    else if (!bOver)
        Pixel16::StoreValue(pDst, uiBg);
}

// Eight pixels per whole byte with no bound checked between them, then
// the bits of a last, partly used byte. Over a transparent background a
// byte without a set bit changes nothing: most of a glyph's bytes are
// such, and are passed over with one test.
template <bool bOver>
inline void Row1To565(const unsigned char *__restrict pSrc, unsigned char *__restrict pDst,
                      size_t uiCount, uint32_t uiFg, uint32_t uiBg)
{
    const size_t uiWhole = uiCount / 8;
    for (size_t j = 0; j < uiWhole; j++) {
        const unsigned int uiBits = pSrc[j];
        if (bOver && uiBits == 0)
            continue;
        for (unsigned int k = 0; k < 8; k++)
            PutBit565<bOver>(pDst + 16 * j + 2 * k, (uiBits & (0x80u >> k)) != 0, uiFg, uiBg);
    }
    const unsigned int uiLast = uiCount % 8 != 0 ? pSrc[uiWhole] : 0;
    if (bOver && uiLast == 0)
        return;
    for (size_t k = 0; k < uiCount % 8; k++)
        PutBit565<bOver>(pDst + 16 * uiWhole + 2 * k, (uiLast & (0x80u >> k)) != 0, uiFg, uiBg);
}

} // namespace arm_rows

template <>
GUI_ROW_BODY void Row24<Pixel16>(const unsigned char *__restrict pSrc,
                                 unsigned char *__restrict pDst, size_t uiCount)
{
    arm_rows::Row24To565(pSrc, pDst, uiCount);
}

template <>
GUI_ROW_BODY void Row8<Pixel16>(const unsigned char *__restrict pSrc,
                                unsigned char *__restrict pDst, size_t uiCount,
                                const uint32_t *__restrict pLut)
{
    arm_rows::Row8To565(pSrc, pDst, uiCount, pLut);
}

template <>
GUI_ROW_BODY void Row1<Pixel16, false>(const unsigned char *__restrict pSrc,
                                       unsigned char *__restrict pDst, size_t uiCount,
                                       uint32_t uiFg, uint32_t uiBg)
{
    arm_rows::Row1To565<false>(pSrc, pDst, uiCount, uiFg, uiBg);
}

template <>
GUI_ROW_BODY void Row1<Pixel16, true>(const unsigned char *__restrict pSrc,
                                      unsigned char *__restrict pDst, size_t uiCount, uint32_t uiFg,
                                      uint32_t uiBg)
{
    arm_rows::Row1To565<true>(pSrc, pDst, uiCount, uiFg, uiBg);
}

#endif
