// How one pixel is stored at each screen depth. The drawing workers and
// the image blitters are written once over these and differ only in the
// pixel they are instantiated with; every store is inline, so a run costs
// no call per pixel.
#pragma once

#include "gui/colour.h"

#include <cstdint>
#include <cstring>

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
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        const auto usWord = static_cast<uint16_t>(uiValue);
        memcpy(pDst, &usWord, sizeof(usWord));
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue) { StoreValue(pDst, uiValue); }
};

// 24 bits: the bytes blue, green, red.
struct Pixel24 {
    static constexpr unsigned int kBytes = 3;
    static uint32_t Encode(COLOR uiColor) { return uiColor & 0x00FFFFFF; }
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        pDst[0] = static_cast<unsigned char>(uiValue);
        pDst[1] = static_cast<unsigned char>(uiValue >> 8);
        pDst[2] = static_cast<unsigned char>(uiValue >> 16);
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue) { StoreValue(pDst, uiValue); }
};

// 32 bits: the colour value as one word. Pictures write only blue, green
// and red and leave the fourth byte as it was.
struct Pixel32 {
    static constexpr unsigned int kBytes = 4;
    static uint32_t Encode(COLOR uiColor) { return uiColor; }
    static void StoreValue(unsigned char *pDst, uint32_t uiValue)
    {
        memcpy(pDst, &uiValue, sizeof(uiValue));
    }
    static void StoreRgb(unsigned char *pDst, uint32_t uiValue)
    {
        Pixel24::StoreValue(pDst, uiValue);
    }
};
