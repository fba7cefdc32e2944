// The two standard headers at the start of a BMP file, and which of their
// forms the GUI accepts.
#pragma once

#include <cstdint>

enum {
    BMP_FILE_HEADER_SIZE = 14,
    BMP_INFO_HEADER_SIZE = 40,
    BMP_HEADERS_SIZE = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE,
    BMP_FILE_TYPE = 0x4D42, // "BM"
    // Larger than any screen this system drives by far; a header claiming
    // more is damaged and must not make the decoder allocate for it.
    BMP_MAX_SIDE = 4096,
};

struct BMPHEADERS {
    uint16_t usFileType;
    uint32_t uiDataOffset;
    uint32_t uiInfoSize;
    int32_t iWidth;
    int32_t iHeight; // negative: stored top-down
    uint16_t usBitCount;
    uint32_t uiCompression;
};

// Reads both headers from the start of the file; false if they cannot be
// read whole.
bool ReadBmpHeaders(int iFd, BMPHEADERS &headers);

// "BM", a 40-byte info header, 1, 8 or 24 bits, uncompressed, stored
// bottom-up, no side longer than BMP_MAX_SIDE, pixel data starting inside
// the file. A width or height of 0 passes here and is refused when the
// image is made.
bool IsAcceptedBmp(const BMPHEADERS &headers, long long llFileSize);

// Stored bytes of one pixel row: rows are padded to a multiple of four.
uint32_t BmpStoredRowBytes(const BMPHEADERS &headers);
