/*
 * Lays a string out glyph by glyph and draws it with line wrapping. A text owns a copy of its
 * string and, once loaded, an array of glyphs rendered from the font current at that time;
 * DisplayText loads them on demand, and SetTextData drops them with the old string. A non-null
 * glyph array means loaded and holds exactly uiTextLength glyphs, so the length may change only
 * while the text is unloaded. DisplayText takes the drawing lock; the other functions take no lock
 * themselves.
 */
#include "gui/text.h"

#include "gui/drawing_lock.h"
#include "gui/guichar.h"
#include "gui/image.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The length is counted without the terminator but the copy includes it: 3 units take 8 bytes. The
// length is set even when the allocation fails.
unsigned short *CopyString(const unsigned short *pTextData, unsigned int &uiLength)
{
    uiLength = static_cast<unsigned int>(StringLen(pTextData));
    const size_t bytes = (static_cast<size_t>(uiLength) + 1) * sizeof(unsigned short);
    auto *pCopy = static_cast<unsigned short *>(malloc(bytes));
    if (pCopy != nullptr)
        memcpy(pCopy, pTextData, bytes);
    return pCopy;
}

// uiCount is the number of slots filled, which lets a load that failed halfway release just what
// it made.
void FreeGlyphs(GUIFONT_MATRIX **ppGlyphs, unsigned int uiCount)
{
    for (unsigned int i = 0; i < uiCount; i++)
        DestroyFontMatrix(ppGlyphs[i]);
    free(ppGlyphs);
}

// Draws one glyph as a one-bit image in the font's colours: an image over
// the glyph's own rows, made on the stack, so a glyph costs no allocation.
int DrawGlyph(GUIFONT_MATRIX *pGlyph, unsigned int x, unsigned int y, const GUIFONT *pFont)
{
    GUIIMAGE Glyph;
    // The image spans whole row bytes: 2 of them make it 16 pixels wide, of which a glyph 11 wide
    // shows only 11.
    Glyph.uiImgWidth = pGlyph->uiRowBytes * 8;
    Glyph.uiImgHeight = pGlyph->uiRealHeight;
    Glyph.uiImgDepth = 1;
    Glyph.pImgData = pGlyph->pMatrixData;
    Glyph.uiDispWidth = pGlyph->uiRealWidth;
    Glyph.uiDispHeight = pGlyph->uiRealHeight;
    Glyph.uiPlaceX = x;
    Glyph.uiPlaceY = y;
    Glyph.uiFgColor = pFont->uiFgColor;
    Glyph.uiBgColor = pFont->uiBgColor;
    Glyph.pRefPal = nullptr;
    return DisplayImage(&Glyph) != 0 ? -6 : 0;
}

} // namespace

GUITEXT *CreateText(const unsigned short *pTextData, unsigned int uiPlaceX, unsigned int uiPlaceY)
{
    if (pTextData == nullptr)
        return nullptr;
    auto *pText = static_cast<GUITEXT *>(malloc(sizeof(GUITEXT)));
    if (pText == nullptr)
        return nullptr;
    pText->pTextData = CopyString(pTextData, pText->uiTextLength);
    if (pText->pTextData == nullptr) {
        free(pText);
        return nullptr;
    }
    pText->uiViewWidth = 0;
    pText->uiViewHeight = 0;
    pText->uiPlaceX = uiPlaceX;
    pText->uiPlaceY = uiPlaceY;
    pText->ppTextMatrix = nullptr;
    return pText;
}

int SetTextData(const unsigned short *pTextData, GUITEXT *pTextObj)
{
    if (pTextData == nullptr || pTextObj == nullptr)
        return -1;
    // Unloading comes first because it frees as many glyphs as the old length says.
    if (pTextObj->ppTextMatrix != nullptr && UnloadTextMatrix(pTextObj) != 0)
        return -2;
    unsigned int uiLength = 0;
    // Copying before freeing keeps the old string when memory runs out, and lets the caller pass
    // the text's own string.
    unsigned short *pCopy = CopyString(pTextData, uiLength);
    if (pCopy == nullptr)
        return -3;
    free(pTextObj->pTextData);
    pTextObj->pTextData = pCopy;
    pTextObj->uiTextLength = uiLength;
    pTextObj->uiViewWidth = 0;
    pTextObj->uiViewHeight = 0;
    return 0;
}

// A zero is replaced only by LoadTextMatrix, so it works as a default only if set while the text
// is unloaded.
int SetTextView(unsigned int uiViewWidth, unsigned int uiViewHeight, GUITEXT *pTextObj)
{
    if (pTextObj == nullptr)
        return -1;
    pTextObj->uiViewWidth = uiViewWidth;
    pTextObj->uiViewHeight = uiViewHeight;
    return 0;
}

int SetTextPlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUITEXT *pTextObj)
{
    if (pTextObj == nullptr)
        return -1;
    pTextObj->uiPlaceX = uiPlaceX;
    pTextObj->uiPlaceY = uiPlaceY;
    return 0;
}

int LoadTextMatrix(GUITEXT *pTextObj)
{
    if (pTextObj == nullptr)
        return -1;
    if (pTextObj->ppTextMatrix != nullptr)
        return -2;
    // One slot more than the text holds, so that an empty text loads too.
    auto **ppGlyphs = static_cast<GUIFONT_MATRIX **>(
        calloc(static_cast<size_t>(pTextObj->uiTextLength) + 1, sizeof(GUIFONT_MATRIX *)));
    if (ppGlyphs == nullptr)
        return -3;
    GUIFONT *pFont = GetCurrFont();
    if (pFont == nullptr) {
        free(ppGlyphs);
        return -4;
    }
    unsigned int uiTotalWidth = 0;
    for (unsigned int i = 0; i < pTextObj->uiTextLength; i++) {
        ppGlyphs[i] = ExtractFontMatrix(pTextObj->pTextData[i], pFont);
        if (ppGlyphs[i] == nullptr) {
            FreeGlyphs(ppGlyphs, i);
            return -5;
        }
        uiTotalWidth += pFont->uiLeftGap + ppGlyphs[i]->uiRealWidth + pFont->uiRightGap;
    }
    pTextObj->ppTextMatrix = ppGlyphs;
    // Two glyphs 8 wide with gaps of 1 and 1 total 20. A wider view shrinks to that; a narrower
    // one stays and makes the text wrap.
    if (pTextObj->uiViewWidth == 0 || pTextObj->uiViewWidth > uiTotalWidth)
        pTextObj->uiViewWidth = uiTotalWidth;
    if (pTextObj->uiViewHeight == 0)
        pTextObj->uiViewHeight = pFont->uiFontHeight;
    return 0;
}

int UnloadTextMatrix(GUITEXT *pTextObj)
{
    if (pTextObj == nullptr)
        return -1;
    if (pTextObj->ppTextMatrix == nullptr)
        return -2;
    FreeGlyphs(pTextObj->ppTextMatrix, pTextObj->uiTextLength);
    pTextObj->ppTextMatrix = nullptr;
    return 0;
}

int DisplayText(GUITEXT *pTextObj)
{
    if (pTextObj == nullptr)
        return -1;
    GUIDrawingLock lock;
    if (pTextObj->ppTextMatrix == nullptr && LoadTextMatrix(pTextObj) != 0)
        return -2;
    // The gaps and colours come from the font current now, the glyphs from the one current at
    // loading.
    const GUIFONT *pFont = GetCurrFont();
    if (pFont == nullptr)
        return -3;
    const unsigned int uiRight = pTextObj->uiPlaceX + pTextObj->uiViewWidth;
    const unsigned int uiBottom = pTextObj->uiPlaceY + pTextObj->uiViewHeight;
    unsigned int x = pTextObj->uiPlaceX;
    unsigned int y = pTextObj->uiPlaceY;
    unsigned int uiCandidate = pTextObj->uiPlaceX;
    for (unsigned int i = 0; i < pTextObj->uiTextLength; i++) {
        GUIFONT_MATRIX *pGlyph = pTextObj->ppTextMatrix[i];
        // The right edge is exclusive. Place 10 and view 20 put it at 30: with glyphs 8 wide and
        // gaps of 1, the first two start at 10 and 20, while the third would end at 38 and wraps
        // to 10. A wrapped glyph is not tested against the width again.
        if (uiCandidate + pGlyph->uiRealWidth > uiRight) {
            y += pFont->uiTopGap + pGlyph->uiRealHeight + pFont->uiBottomGap;
            x = pTextObj->uiPlaceX;
        } else {
            x = uiCandidate;
        }
        if (y + pGlyph->uiRealHeight > uiBottom)
            return -4;
        const int iResult = DrawGlyph(pGlyph, x, y, pFont);
        if (iResult != 0)
            return iResult;
        uiCandidate = x + pFont->uiLeftGap + pGlyph->uiRealWidth + pFont->uiRightGap;
    }
    return 0;
}

int DestroyText(GUITEXT **ppTextObj)
{
    if (ppTextObj == nullptr)
        return -1;
    GUITEXT *pText = *ppTextObj;
    if (pText == nullptr)
        return -2;
    if (pText->ppTextMatrix != nullptr && UnloadTextMatrix(pText) != 0)
        return -3;
    free(pText->pTextData);
    free(pText);
    *ppTextObj = nullptr;
    return 0;
}
