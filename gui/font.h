// The bitmap font: one file of fixed-size glyph cells indexed by code
// unit, read glyph by glyph on demand and trimmed to the inked width, so
// that the fixed-cell font prints proportionally.
#pragma once

#include "gui/thread.h"

#include <cstdint>

struct GUIGLYPHCACHE;

enum {
    GUIFONT_FILE_TYPE = 0x544E462E, // ".FNT" in file order
    GUIFONT_FILE_FORMAT = 1,
    GUIFONT_HEADER_SIZE = 32,
};

// The file's header, little-endian on disk.
struct GUIFONT_FILEHEADER {
    uint32_t uiFileType;
    uint32_t uiFileSize; // not used
    uint32_t uiFileFormat;
    uint16_t usSegmentFlag;  // must be 0
    uint16_t usSegmentCount; // not used
    uint32_t uiMatrixWidth;
    uint32_t uiMatrixHeight;
    uint32_t uiMatrixCount; // valid codes: 0 to count - 1
    uint32_t uiDataOffset;  // glyph 0
};

struct GUIFONT {
    char *strFontFile;
    int iFontFd;          // open read-only for the life of the font
    long long llFileSize; // learned once, when the font is created
    // Keeps each glyph's seek and read together, and guards the glyphs
    // kept: two threads may load text from one font at once.
    GUIMUTEX FileMutex;
    GUIGLYPHCACHE *pGlyphCache;             // the glyphs rendered so far (gui/glyph_cache.h); owned
    unsigned int uiFontWidth, uiFontHeight; // must equal the file's cell size
    unsigned int uiLeftGap, uiRightGap, uiTopGap, uiBottomGap;
    unsigned int uiFgColor; // ink; GUI_NO_COLOR draws nothing
    unsigned int uiBgColor; // the rest of the cell; GUI_NO_COLOR leaves it
};

// One rendered glyph: its rows shifted to the left edge.
struct GUIFONT_MATRIX {
    unsigned int uiRealWidth;  // inked width after trimming
    unsigned int uiRealHeight; // the cell height
    unsigned int uiRowBytes;   // bytes of one row in pMatrixData
    unsigned char *pMatrixData;
};

// NULL for a size of 0, a NULL name, no memory, a file that cannot be
// opened or read, or a header with another magic, format or segment flag.
// Gaps start at 1.
GUIFONT *CreateFont(const char *strFontFile, unsigned int uiFontWidth, unsigned int uiFontHeight,
                    unsigned int uiFgColor, unsigned int uiBgColor);
int DestroyFont(GUIFONT **ppFontObj);
GUIFONT *GetCurrFont();
int SetCurrFont(GUIFONT *pFontObj);

// -1 NULL font; -2 (nothing changed) if a horizontal gap exceeds half the
// width or a vertical one half the height.
int SetFontGap(unsigned int uiLeftGap, unsigned int uiRightGap, unsigned int uiTopGap,
               unsigned int uiBottomGap, GUIFONT *pFontObj);
int SetFontColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIFONT *pFontObj);

// A new rendered glyph, from those the font has kept or read and kept now,
// or NULL for a code outside the file, a cell size
// other than the file's or larger than 1024 pixels, glyph data beyond the file's end or no memory.
// Blank glyphs are 3/8 of the cell wide. Release with DestroyFontMatrix.
GUIFONT_MATRIX *ExtractFontMatrix(unsigned short usMatrixCode, GUIFONT *pFontObj);
void DestroyFontMatrix(GUIFONT_MATRIX *pMatrix);
