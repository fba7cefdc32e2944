// Colour values of the framework: 0x00RRGGBB in an unsigned int, and the
// encodings of one colour in the screen's pixel formats.
#pragma once

#include <cstdint>

typedef unsigned int COLOR;

// As a foreground: nothing is drawn; as a background: left untouched.
constexpr COLOR GUI_NO_COLOR = 0xFFFFFFFFu;

constexpr unsigned int ColorRed(COLOR uiColor)
{
    return (uiColor >> 16) & 0xFF;
}
constexpr unsigned int ColorGreen(COLOR uiColor)
{
    return (uiColor >> 8) & 0xFF;
}
constexpr unsigned int ColorBlue(COLOR uiColor)
{
    return uiColor & 0xFF;
}

constexpr COLOR MakeColor(unsigned int uiRed, unsigned int uiGreen, unsigned int uiBlue)
{
    return ((uiRed & 0xFF) << 16) | ((uiGreen & 0xFF) << 8) | (uiBlue & 0xFF);
}

// The panel's 5-6-5 layout: the low bits of each component are dropped.
constexpr uint16_t EncodeRgb565(unsigned int uiRed, unsigned int uiGreen, unsigned int uiBlue)
{
    return static_cast<uint16_t>(((uiRed & 0xF8) << 8) | ((uiGreen & 0xFC) << 3) |
                                 ((uiBlue & 0xFF) >> 3));
}
