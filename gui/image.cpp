/*
 * Builds a GUIIMAGE as two heap blocks, the struct and its pixel data, which DestroyImage frees
 * together. The setters fill in place, colours and palette; DisplayImage then cuts the drawn part
 * to the framebuffer map and hands it to the blitter picked for the image and screen depths. A
 * depth-8 image needs its palette set before it is displayed.
 */
#include "gui/image.h"

#include "gui/blit.h"
#include "gui/colour.h"
#include "gui/drawing_lock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{

bool IsImageDepth(unsigned int uiDepth)
{
    return uiDepth == 1 || uiDepth == 8 || uiDepth == 24;
}

} // namespace

unsigned int ImageRowBytes(const GUIIMAGE *pImgObj)
{
    // Rounded up to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2 bytes, at depth 24
    // (240 + 7) / 8 = 30.
    return (pImgObj->uiImgWidth * pImgObj->uiImgDepth + 7) / 8;
}

GUIIMAGE *CreateImage(unsigned int uiImgWidth, unsigned int uiImgHeight, unsigned int uiImgDepth)
{
    if (uiImgWidth == 0 || uiImgHeight == 0 || !IsImageDepth(uiImgDepth))
        return nullptr;
    const unsigned long long ullRowBytes = (1ULL * uiImgWidth * uiImgDepth + 7) / 8;
    const unsigned long long ullBytes = ullRowBytes * uiImgHeight;
    // The row limit also guards the product above: a row of at most 0xFFFFFFFF bytes times a
    // 32-bit height cannot wrap in 64 bits.
    if (ullBytes > SIZE_MAX || ullRowBytes > 0xFFFFFFFFULL)
        return nullptr;
    auto *pImgObj = static_cast<GUIIMAGE *>(malloc(sizeof(GUIIMAGE)));
    if (pImgObj == nullptr)
        return nullptr;
    pImgObj->pImgData = static_cast<unsigned char *>(malloc(static_cast<size_t>(ullBytes)));
    if (pImgObj->pImgData == nullptr) {
        free(pImgObj);
        return nullptr;
    }
    pImgObj->uiImgWidth = uiImgWidth;
    pImgObj->uiImgHeight = uiImgHeight;
    pImgObj->uiImgDepth = uiImgDepth;
    pImgObj->uiDispWidth = uiImgWidth;
    pImgObj->uiDispHeight = uiImgHeight;
    pImgObj->uiPlaceX = 0;
    pImgObj->uiPlaceY = 0;
    pImgObj->uiFgColor = GUI_NO_COLOR;
    pImgObj->uiBgColor = GUI_NO_COLOR;
    pImgObj->pRefPal = nullptr;
    return pImgObj;
}

int DestroyImage(GUIIMAGE **ppImgObj)
{
    if (ppImgObj == nullptr)
        return -1;
    if (*ppImgObj == nullptr)
        return -2;
    free((*ppImgObj)->pImgData);
    free(*ppImgObj);
    *ppImgObj = nullptr;
    return 0;
}

int SetImagePlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUIIMAGE *pImgObj)
{
    if (pImgObj == nullptr)
        return -1;
    pImgObj->uiPlaceX = uiPlaceX;
    pImgObj->uiPlaceY = uiPlaceY;
    return 0;
}

int SetImageColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIIMAGE *pImgObj)
{
    if (pImgObj == nullptr)
        return -1;
    pImgObj->uiFgColor = uiFgColor;
    pImgObj->uiBgColor = uiBgColor;
    return 0;
}

int SetImagePalette(GUIPALETTE *pRefPal, GUIIMAGE *pImgObj)
{
    if (pRefPal == nullptr || pImgObj == nullptr)
        return -1;
    pImgObj->pRefPal = pRefPal;
    return 0;
}

int DisplayImage(GUIIMAGE *pImgObj)
{
    if (pImgObj == nullptr)
        return -1;
    GUIDrawingLock lock;
    GUIFBMAP *pFbmap = GetCurrFbmap();
    if (pFbmap == nullptr)
        return -2;
    // Must come before the cut: the subtractions below are unsigned and would wrap for a place
    // past the edge. At place 300 on a screen 320 wide, 20 columns remain, so an image 50 wide is
    // drawn 20 wide.
    if (pImgObj->uiPlaceX >= pFbmap->uiHorRes || pImgObj->uiPlaceY >= pFbmap->uiVerRes)
        return -3;
    // Cut at the screen's edges; a display size set larger than the data
    // is cut to the data as well, so no blitter reads past it.
    pImgObj->uiDispWidth =
        std::min({pImgObj->uiDispWidth, pImgObj->uiImgWidth, pFbmap->uiHorRes - pImgObj->uiPlaceX});
    pImgObj->uiDispHeight = std::min(
        {pImgObj->uiDispHeight, pImgObj->uiImgHeight, pFbmap->uiVerRes - pImgObj->uiPlaceY});
    const GUIBLITTER fnBlit = GetBlitter(pImgObj->uiImgDepth, pFbmap->uiPixelBits);
    // The cut is already stored by now, so a -4 return can still leave the image with a smaller
    // display size.
    if (fnBlit == nullptr || (pImgObj->uiImgDepth == 8 && pImgObj->pRefPal == nullptr))
        return -4;
    return fnBlit(pImgObj, pFbmap);
}
