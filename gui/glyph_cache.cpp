/*
 * Keeps rendered glyphs in a direct-mapped table, where a glyph's code modulo the slot count picks
 * its slot. CreateGlyphCache only works out the sizes; the first KeepGlyph allocates the slots and
 * the masks, and CopyKeptGlyph finds nothing until then. Glyphs go in and come out as copies, so
 * replacing a slot never touches a glyph already handed out.
 */
#include "gui/glyph_cache.h"

#include <cstdlib>
#include <cstring>

namespace
{

struct GlyphSlot {
    bool bUsed;
    unsigned short usCode;
    unsigned int uiRealWidth;
};

} // namespace

struct GUIGLYPHCACHE {
    unsigned int uiRowBytes, uiRows;
    unsigned int uiGlyphBytes;
    unsigned int uiSlots;
    GlyphSlot *pSlots;     // NULL until the first glyph is kept
    unsigned char *pMasks; // uiSlots x uiGlyphBytes
};

GUIGLYPHCACHE *CreateGlyphCache(unsigned int uiRowBytes, unsigned int uiRows)
{
    auto *pCache = static_cast<GUIGLYPHCACHE *>(calloc(1, sizeof(GUIGLYPHCACHE)));
    const unsigned long long ullGlyphBytes = 1ULL * uiRowBytes * uiRows;
    // A glyph of no bytes, or one larger than the whole budget, leaves uiSlots at 0. KeepGlyph
    // then returns early and pSlots stays NULL, so neither modulo divides by zero.
    if (pCache == nullptr || ullGlyphBytes == 0 || ullGlyphBytes > GUI_GLYPH_CACHE_BYTES)
        return pCache; // keeps nothing
    pCache->uiRowBytes = uiRowBytes;
    pCache->uiRows = uiRows;
    pCache->uiGlyphBytes = static_cast<unsigned int>(ullGlyphBytes);
    // A 16 x 16 glyph takes 2 x 16 = 32 bytes, which gives 16384 / 32 = 512 slots.
    pCache->uiSlots = GUI_GLYPH_CACHE_BYTES / pCache->uiGlyphBytes;
    return pCache;
}

void DestroyGlyphCache(GUIGLYPHCACHE **ppCache)
{
    if (ppCache == nullptr || *ppCache == nullptr)
        return;
    free((*ppCache)->pSlots);
    free((*ppCache)->pMasks);
    free(*ppCache);
    *ppCache = nullptr;
}

GUIFONT_MATRIX *NewFontMatrix(unsigned int uiRowBytes, unsigned int uiRows)
{
    auto *pMatrix = static_cast<GUIFONT_MATRIX *>(
        malloc(sizeof(GUIFONT_MATRIX) + static_cast<size_t>(uiRowBytes) * uiRows));
    if (pMatrix == nullptr)
        return nullptr;
    pMatrix->uiRowBytes = uiRowBytes;
    pMatrix->uiRealHeight = uiRows;
    // The data starts right after the record, so one free releases both. uiRealWidth is left for
    // the caller to set.
    pMatrix->pMatrixData = reinterpret_cast<unsigned char *>(pMatrix + 1);
    return pMatrix;
}

GUIFONT_MATRIX *CopyKeptGlyph(GUIGLYPHCACHE *pCache, unsigned short usCode)
{
    if (pCache == nullptr || pCache->pSlots == nullptr)
        return nullptr;
    const unsigned int uiSlot = usCode % pCache->uiSlots;
    const GlyphSlot &Slot = pCache->pSlots[uiSlot];
    // Codes 88 and 600 share slot 88 of 512, so the stored code must match too.
    if (!Slot.bUsed || Slot.usCode != usCode)
        return nullptr;
    GUIFONT_MATRIX *pCopy = NewFontMatrix(pCache->uiRowBytes, pCache->uiRows);
    if (pCopy == nullptr)
        return nullptr;
    memcpy(pCopy->pMatrixData, pCache->pMasks + static_cast<size_t>(uiSlot) * pCache->uiGlyphBytes,
           pCache->uiGlyphBytes);
    pCopy->uiRealWidth = Slot.uiRealWidth;
    return pCopy;
}

void KeepGlyph(GUIGLYPHCACHE *pCache, unsigned short usCode, const GUIFONT_MATRIX *pGlyph)
{
    if (pCache == nullptr || pCache->uiSlots == 0)
        return;
    if (pCache->pSlots == nullptr) {
        pCache->pSlots = static_cast<GlyphSlot *>(calloc(pCache->uiSlots, sizeof(GlyphSlot)));
        pCache->pMasks = static_cast<unsigned char *>(
            malloc(static_cast<size_t>(pCache->uiSlots) * pCache->uiGlyphBytes));
        // Either both tables exist or neither does: the other functions test pSlots alone. After a
        // failure the next KeepGlyph tries again.
        if (pCache->pSlots == nullptr || pCache->pMasks == nullptr) {
            free(pCache->pSlots);
            free(pCache->pMasks);
            pCache->pSlots = nullptr;
            pCache->pMasks = nullptr;
            return;
        }
    }
    const unsigned int uiSlot = usCode % pCache->uiSlots;
    // The size comes from the cache, so the glyph must have been made with the same row bytes and
    // rows.
    memcpy(pCache->pMasks + static_cast<size_t>(uiSlot) * pCache->uiGlyphBytes, pGlyph->pMatrixData,
           pCache->uiGlyphBytes);
    pCache->pSlots[uiSlot] = {true, usCode, pGlyph->uiRealWidth};
}
