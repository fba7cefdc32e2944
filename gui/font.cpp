#include "gui/font.h"

#include "gui/glyph_cache.h"
#include "gui/le_bytes.h"
#include "gui/resource.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

CurrentResource<GUIFONT> g_CurrFont;

// No glyph cell can be taller or wider than the screen it is drawn on; a
// larger one comes from a damaged or foreign file.
constexpr unsigned int kMaxCellSide = 1024;

// The header is read from its place without moving the file position, so
// a glyph costs a header read, a seek and a read.
bool ReadFontHeader(int iFd, GUIFONT_FILEHEADER &header)
{
    unsigned char raw[GUIFONT_HEADER_SIZE];
    if (plat_pread(iFd, raw, sizeof(raw), 0) != sizeof(raw))
        return false;
    header.uiFileType = ReadLe32(raw);
    header.uiFileSize = ReadLe32(raw + 4);
    header.uiFileFormat = ReadLe32(raw + 8);
    header.usSegmentFlag = ReadLe16(raw + 12);
    header.usSegmentCount = ReadLe16(raw + 14);
    header.uiMatrixWidth = ReadLe32(raw + 16);
    header.uiMatrixHeight = ReadLe32(raw + 20);
    header.uiMatrixCount = ReadLe32(raw + 24);
    header.uiDataOffset = ReadLe32(raw + 28);
    return true;
}

bool IsFontHeader(const GUIFONT_FILEHEADER &header)
{
    return header.uiFileType == GUIFONT_FILE_TYPE && header.uiFileFormat == GUIFONT_FILE_FORMAT &&
           header.usSegmentFlag == 0;
}

// Reads glyph `code` into pData (row bytes x height); false if the file
// does not describe it or does not hold it whole. The caller holds the
// font's file mutex: the font's one descriptor has one position, and
// another thread's seek must not come between this seek and its read.
bool ReadGlyph(unsigned short usCode, GUIFONT *pFont, unsigned int uiRowBytes, unsigned char *pData)
{
    GUIFONT_FILEHEADER header;
    if (!ReadFontHeader(pFont->iFontFd, header) || usCode >= header.uiMatrixCount ||
        header.uiMatrixWidth != pFont->uiFontWidth || header.uiMatrixHeight != pFont->uiFontHeight)
        return false;
    const unsigned long long ullSize = 1ULL * uiRowBytes * pFont->uiFontHeight;
    const unsigned long long ullOffset = header.uiDataOffset + ullSize * usCode;
    if (ullOffset + ullSize > static_cast<unsigned long long>(pFont->llFileSize))
        return false;
    return plat_lseek(pFont->iFontFd, static_cast<off_t>(ullOffset), SEEK_SET) ==
               static_cast<off_t>(ullOffset) &&
           plat_read(pFont->iFontFd, pData, ullSize) == static_cast<ssize_t>(ullSize);
}

unsigned int LeadingZeroBits(const unsigned char *pMask, unsigned int uiBytes)
{
    unsigned int uiCount = 0;
    for (unsigned int i = 0; i < uiBytes; i++) {
        for (int bit = 7; bit >= 0; bit--, uiCount++) {
            if ((pMask[i] >> bit) & 1)
                return uiCount;
        }
    }
    return uiCount;
}

unsigned int TrailingZeroBits(const unsigned char *pMask, unsigned int uiBytes)
{
    unsigned int uiCount = 0;
    for (unsigned int i = uiBytes; i-- > 0;) {
        for (int bit = 0; bit <= 7; bit++, uiCount++) {
            if ((pMask[i] >> bit) & 1)
                return uiCount;
        }
    }
    return uiCount;
}

// Moves every row `uiShift` bits to the left; the last uiShift / 8 bytes
// of a row keep their old contents, which lie beyond the inked width.
void ShiftRowsLeft(unsigned char *pData, unsigned int uiRowBytes, unsigned int uiRows,
                   unsigned int uiShift)
{
    const unsigned int uiByteShift = uiShift / 8;
    const unsigned int uiBitShift = uiShift % 8;
    for (unsigned int r = 0; r < uiRows; r++) {
        unsigned char *pRow = pData + static_cast<size_t>(r) * uiRowBytes;
        for (unsigned int j = 0; j + uiByteShift < uiRowBytes; j++) {
            const unsigned int uiHigh = pRow[j + uiByteShift];
            const unsigned int uiLow =
                j + uiByteShift + 1 < uiRowBytes ? pRow[j + uiByteShift + 1] : 0;
            pRow[j] =
                static_cast<unsigned char>((uiHigh << uiBitShift) | (uiLow >> (8 - uiBitShift)));
        }
    }
}

} // namespace

GUIFONT *CreateFont(const char *strFontFile, unsigned int uiFontWidth, unsigned int uiFontHeight,
                    unsigned int uiFgColor, unsigned int uiBgColor)
{
    if (strFontFile == nullptr || uiFontWidth == 0 || uiFontHeight == 0)
        return nullptr;
    auto *pFont = static_cast<GUIFONT *>(malloc(sizeof(GUIFONT)));
    if (pFont == nullptr)
        return nullptr;
    pFont->strFontFile = strdup(strFontFile);
    pFont->iFontFd = plat_open(strFontFile, O_RDONLY);
    GUIFONT_FILEHEADER header;
    bool bUsable = pFont->strFontFile != nullptr && pFont->iFontFd >= 0 &&
                   ReadFontHeader(pFont->iFontFd, header) && IsFontHeader(header);
    if (bUsable) {
        // The font keeps its file for life: its size is learned once, here,
        // rather than asked again for every glyph.
        pFont->llFileSize = plat_lseek(pFont->iFontFd, 0, SEEK_END);
        bUsable = pFont->llFileSize >= 0 && InitMutex(&pFont->FileMutex) == 0;
    }
    if (!bUsable) {
        printf("CreateFont: %s is not a readable font file\n", strFontFile);
        if (pFont->iFontFd >= 0)
            plat_close(pFont->iFontFd);
        free(pFont->strFontFile);
        free(pFont);
        return nullptr;
    }
    // Without memory for it the font works all the same, reading every
    // glyph from the file.
    pFont->pGlyphCache = CreateGlyphCache((uiFontWidth + 7) / 8, uiFontHeight);
    pFont->uiFontWidth = uiFontWidth;
    pFont->uiFontHeight = uiFontHeight;
    pFont->uiLeftGap = pFont->uiRightGap = pFont->uiTopGap = pFont->uiBottomGap = 1;
    pFont->uiFgColor = uiFgColor;
    pFont->uiBgColor = uiBgColor;
    return pFont;
}

int DestroyFont(GUIFONT **ppFontObj)
{
    if (ppFontObj != nullptr && *ppFontObj != nullptr) {
        plat_close((*ppFontObj)->iFontFd);
        pthread_mutex_destroy(&(*ppFontObj)->FileMutex);
        DestroyGlyphCache(&(*ppFontObj)->pGlyphCache);
        free((*ppFontObj)->strFontFile);
    }
    return DestroyPlainRecord(ppFontObj);
}

GUIFONT *GetCurrFont()
{
    return g_CurrFont.Get();
}
int SetCurrFont(GUIFONT *pFontObj)
{
    return g_CurrFont.Set(pFontObj);
}

int SetFontGap(unsigned int uiLeftGap, unsigned int uiRightGap, unsigned int uiTopGap,
               unsigned int uiBottomGap, GUIFONT *pFontObj)
{
    if (pFontObj == nullptr)
        return -1;
    const unsigned int uiHalfWidth = pFontObj->uiFontWidth / 2;
    const unsigned int uiHalfHeight = pFontObj->uiFontHeight / 2;
    if (uiLeftGap > uiHalfWidth || uiRightGap > uiHalfWidth || uiTopGap > uiHalfHeight ||
        uiBottomGap > uiHalfHeight)
        return -2;
    pFontObj->uiLeftGap = uiLeftGap;
    pFontObj->uiRightGap = uiRightGap;
    pFontObj->uiTopGap = uiTopGap;
    pFontObj->uiBottomGap = uiBottomGap;
    return 0;
}

int SetFontColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIFONT *pFontObj)
{
    if (pFontObj == nullptr)
        return -1;
    pFontObj->uiFgColor = uiFgColor;
    pFontObj->uiBgColor = uiBgColor;
    return 0;
}

namespace
{

// Reads glyph `code` from the file and trims it; NULL as ExtractFontMatrix.
GUIFONT_MATRIX *RenderGlyph(unsigned short usCode, GUIFONT *pFont, unsigned int uiRowBytes)
{
    const unsigned int uiWidth = pFont->uiFontWidth;
    const unsigned int uiHeight = pFont->uiFontHeight;
    GUIFONT_MATRIX *pMatrix = NewFontMatrix(uiRowBytes, uiHeight);
    unsigned char *pMask = static_cast<unsigned char *>(calloc(uiRowBytes, 1));
    if (pMatrix == nullptr || pMask == nullptr ||
        !ReadGlyph(usCode, pFont, uiRowBytes, pMatrix->pMatrixData)) {
        free(pMatrix);
        free(pMask);
        return nullptr;
    }
    unsigned char *pData = pMatrix->pMatrixData;
    for (unsigned int r = 0; r < uiHeight; r++) {
        for (unsigned int j = 0; j < uiRowBytes; j++)
            pMask[j] |= pData[static_cast<size_t>(r) * uiRowBytes + j];
    }
    // Bits past the cell's width are padding, never ink: counting them
    // would make a cell narrower than a whole number of bytes measure
    // short, or wrap its width below zero.
    const unsigned int uiPadding = uiRowBytes * 8 - uiWidth;
    pMask[uiRowBytes - 1] &= static_cast<unsigned char>(0xFF << uiPadding);
    const unsigned int uiLeading = LeadingZeroBits(pMask, uiRowBytes);
    const unsigned int uiTrailing = TrailingZeroBits(pMask, uiRowBytes);
    free(pMask);

    if (uiLeading >= uiWidth) {
        pMatrix->uiRealWidth = 3 * uiWidth / 8; // blanks are narrower than the cell
        return pMatrix;
    }
    if (uiLeading > 0)
        ShiftRowsLeft(pData, uiRowBytes, uiHeight, uiLeading);
    pMatrix->uiRealWidth = uiWidth - uiLeading - (uiTrailing - uiPadding);
    return pMatrix;
}

} // namespace

GUIFONT_MATRIX *ExtractFontMatrix(unsigned short usMatrixCode, GUIFONT *pFontObj)
{
    if (pFontObj == nullptr)
        return nullptr;
    const unsigned int uiWidth = pFontObj->uiFontWidth;
    const unsigned int uiHeight = pFontObj->uiFontHeight;
    if (uiWidth == 0 || uiWidth > kMaxCellSide || uiHeight > kMaxCellSide)
        return nullptr;
    const unsigned int uiRowBytes = (uiWidth + 7) / 8;
    MutexLock(&pFontObj->FileMutex);
    GUIFONT_MATRIX *pMatrix = CopyKeptGlyph(pFontObj->pGlyphCache, usMatrixCode);
    if (pMatrix == nullptr) {
        pMatrix = RenderGlyph(usMatrixCode, pFontObj, uiRowBytes);
        if (pMatrix != nullptr)
            KeepGlyph(pFontObj->pGlyphCache, usMatrixCode, pMatrix);
    }
    MutexUnlock(&pFontObj->FileMutex);
    return pMatrix;
}

void DestroyFontMatrix(GUIFONT_MATRIX *pMatrix)
{
    free(pMatrix); // its data lies in the same block
}
