/*
 * Builds colour tables as a record plus one zeroed block split into red, green and blue thirds,
 * and finds the entry nearest to a colour by squared distance. The component pointers all point
 * into that block, so only pTabEntry is freed.
 */
#include "gui/palette.h"

#include "gui/colour.h"
#include "gui/resource.h"

namespace
{

CurrentResource<GUIPALETTE> g_CurrPalette;

// 3 x 255 x 255: no entry can be this far away or farther.
constexpr int kFarthest = 195075;

} // namespace

GUIPALETTE *CreatePalette(int iPalLength)
{
    if (iPalLength < 1 || iPalLength > 256)
        return nullptr;
    auto *pPalObj = static_cast<GUIPALETTE *>(malloc(sizeof(GUIPALETTE)));
    if (pPalObj == nullptr)
        return nullptr;
    // Zeroed, so that matching against a palette nobody filled (the
    // environment's) reads defined values.
    pPalObj->pTabEntry = static_cast<unsigned char *>(calloc(3, static_cast<size_t>(iPalLength)));
    if (pPalObj->pTabEntry == nullptr) {
        free(pPalObj);
        return nullptr;
    }
    pPalObj->iPalLength = iPalLength;
    pPalObj->pRedValue = pPalObj->pTabEntry;
    pPalObj->pGreenValue = pPalObj->pTabEntry + iPalLength;
    // With 256 entries, red starts at byte 0, green at 256 and blue at 512 of the 768-byte block.
    pPalObj->pBlueValue = pPalObj->pTabEntry + 2 * iPalLength;
    return pPalObj;
}

int DestroyPalette(GUIPALETTE **ppPalObj)
{
    // The block goes first, because DestroyPlainRecord frees only the record; NULL arguments fall
    // through to it for their -1 or -2.
    if (ppPalObj != nullptr && *ppPalObj != nullptr)
        free((*ppPalObj)->pTabEntry);
    return DestroyPlainRecord(ppPalObj);
}

GUIPALETTE *GetCurrPalette()
{
    return g_CurrPalette.Get();
}
int SetCurrPalette(GUIPALETTE *pPalObj)
{
    return g_CurrPalette.Set(pPalObj);
}

int MatchPaletteColor(unsigned int uiRgbColor, GUIPALETTE *pPalObj)
{
    if (pPalObj == nullptr)
        return -1;
    const int iRed = static_cast<int>(ColorRed(uiRgbColor));
    const int iGreen = static_cast<int>(ColorGreen(uiRgbColor));
    const int iBlue = static_cast<int>(ColorBlue(uiRgbColor));
    int iBestDistance = kFarthest;
    int iBestIndex = -1;
    for (int i = pPalObj->iPalLength - 1; i >= 0; i--) {
        const int dr = pPalObj->pRedValue[i] - iRed;
        const int dg = pPalObj->pGreenValue[i] - iGreen;
        const int db = pPalObj->pBlueValue[i] - iBlue;
        const int d = dr * dr + dg * dg + db * db;
        // Strict, so an equal distance at a lower index does not replace the best; white against
        // an all-black table gives exactly 195075 and leaves -1.
        if (d < iBestDistance) {
            iBestDistance = d;
            iBestIndex = i;
        }
    }
    return iBestIndex;
}
