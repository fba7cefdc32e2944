// Small font files for the font and text tests: cells whose ink is placed
// where a test needs it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct FontSample {
    uint32_t width = 16;
    uint32_t height = 16;
    uint32_t count = 128;
    // Ink of a glyph: for each code, the inked columns [first, last] on
    // every row; codes not listed are blank.
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> columns;
};

std::vector<uint8_t> EncodeFont(const FontSample &sample);

// Byte offsets of the header fields.
enum FontField {
    FONT_TYPE = 0,
    FONT_FORMAT = 8,
    FONT_SEGMENT_FLAG = 12,
    FONT_WIDTH = 16,
    FONT_COUNT = 24,
    FONT_DATA_OFFSET = 28,
};
