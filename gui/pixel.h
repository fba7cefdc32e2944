// How one pixel is stored at each screen depth. The drawing workers and
// the image blitters are written once over these and differ only in the
// pixel they are instantiated with; every store is inline, so a run costs
// no call per pixel. A 16-bit or 32-bit pixel lies at a multiple of its
// size: screens are mapped at a page and their rows are whole pixels, and
// the allocator aligns every buffer. The compiler is told so, because
// without it a processor that cannot access unaligned words (the
// instrument's ARM9) copies each pixel through a call to memcpy.
#pragma once

#include "gui/colour.h"

#include <cstdint>
#include <cstring>

// The pixel layouts below (the 565 word's low byte first, a 32-bit pixel's
// fourth byte as the word's top byte) are those of a little-endian
// processor, as the instrument's ARM9 and the PC are.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are laid out little-endian");

template <unsigned int N> inline unsigned char *AlignedPixel(unsigned char *p)
{
    return static_cast<unsigned char *>(__builtin_assume_aligned(p, N));
}
template <unsigned int N> inline const unsigned char *AlignedPixel(const unsigned char *p)
{
    return static_cast<const unsigned char *>(__builtin_assume_aligned(p, N));
}

// 8 bits: one palette index.
struct Pixel8 {
    static constexpr unsigned int kBytes = 1;
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        pDst[0] = static_cast<unsigned char>(uiValue);
    }
};

// 16 bits: one RGB565 word.
struct Pixel16 {
    static constexpr unsigned int kBytes = 2;
    static uint32_t Encode(COLOR uiColor)
    {
        return EncodeRgb565(ColorRed(uiColor), ColorGreen(uiColor), ColorBlue(uiColor));
    }
    static uint32_t Load(const unsigned char *pSrc)
    {
        uint16_t usWord;
        memcpy(&usWord, AlignedPixel<2>(pSrc), sizeof(usWord));
        return usWord;
    }
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        const auto usWord = static_cast<uint16_t>(uiValue);
        memcpy(AlignedPixel<2>(pDst), &usWord, sizeof(usWord));
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue) { StoreValue(pDst, uiValue); }
    // The word's two bytes straight from the components: the low byte is
    // green's middle bits over blue's top five, the high byte red's top
    // five over green's top three.
    static void StoreBgr(unsigned char *pDst, unsigned int uiBlue, unsigned int uiGreen,
                         unsigned int uiRed)
    {
        pDst[0] = static_cast<unsigned char>(((uiGreen << 3) & 0xE0) | (uiBlue >> 3));
        pDst[1] = static_cast<unsigned char>((uiRed & 0xF8) | (uiGreen >> 5));
    }
};

// 24 bits: the bytes blue, green, red.
struct Pixel24 {
    static constexpr unsigned int kBytes = 3;
    static uint32_t Encode(COLOR uiColor) { return uiColor & 0x00FFFFFF; }
    static uint32_t Load(const unsigned char *pSrc)
    {
        return pSrc[0] | static_cast<uint32_t>(pSrc[1]) << 8 | static_cast<uint32_t>(pSrc[2]) << 16;
    }
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        pDst[0] = static_cast<unsigned char>(uiValue);
        pDst[1] = static_cast<unsigned char>(uiValue >> 8);
        pDst[2] = static_cast<unsigned char>(uiValue >> 16);
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue) { StoreValue(pDst, uiValue); }
    static void StoreBgr(unsigned char *pDst, unsigned int uiBlue, unsigned int uiGreen,
                         unsigned int uiRed)
    {
        pDst[0] = static_cast<unsigned char>(uiBlue);
        pDst[1] = static_cast<unsigned char>(uiGreen);
        pDst[2] = static_cast<unsigned char>(uiRed);
    }
};

// 32 bits: the colour value as one word. Pictures write only blue, green
// and red and leave the fourth byte as it was: the word is read, its top
// byte kept and the rest replaced, which the compiler can do for many
// pixels at once (three byte stores it cannot).
struct Pixel32 {
    static constexpr unsigned int kBytes = 4;
    static uint32_t Encode(COLOR uiColor) { return uiColor; }
    static uint32_t Load(const unsigned char *pSrc)
    {
        uint32_t uiWord;
        memcpy(&uiWord, AlignedPixel<4>(pSrc), sizeof(uiWord));
        return uiWord;
    }
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        memcpy(AlignedPixel<4>(pDst), &uiValue, sizeof(uiValue));
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue)
    {
        StoreValue(pDst, (Load(pDst) & 0xFF000000u) | (uiValue & 0x00FFFFFFu));
    }
    static void StoreBgr(unsigned char *pDst, unsigned int uiBlue, unsigned int uiGreen,
                         unsigned int uiRed)
    {
        StoreRgb(pDst, uiRed << 16 | uiGreen << 8 | uiBlue);
    }
};
