/*
 * Keeps a rectangle and the bitmap drawn in it in step: the bitmap is made from the area, and a
 * later change of area is passed on to it. The picture owns its bitmap but only borrows brush, pen
 * and font, so replacing or destroying a picture touches the bitmap alone. Displaying takes the
 * drawing lock and applies the borrowed resources around the bitmap's own display call.
 */
#include "gui/picture.h"

#include "gui/component_resources.h"
#include "gui/drawing_lock.h"
#include "gui/resource.h"

#include <cstdlib>

namespace
{

// A bitmap for the file at the area's top-left with a view of its size.
GUIBITMAP *BitmapForArea(const char *strBitmapFile, const GUIRECTANGLE &area)
{
    GUIBITMAP *pBitmap = CreateBitmap(strBitmapFile, area.Start.x, area.Start.y);
    // End coordinates are inclusive, hence the + 1: an area from x 5 to 14 gives a view 10 wide.
    if (pBitmap != nullptr)
        SetBitmapView(area.End.x + 1 - area.Start.x, area.End.y + 1 - area.Start.y, pBitmap);
    return pBitmap;
}

} // namespace

GUIPICTURE *CreatePicture(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiPicWidth,
                          unsigned int uiPicHeight, const char *strBitmapFile)
{
    if (uiPicWidth == 0 || uiPicHeight == 0)
        return nullptr;
    // Zeroed, so the bitmap and the borrowed resources start as NULL.
    auto *pPic = static_cast<GUIPICTURE *>(calloc(1, sizeof(GUIPICTURE)));
    if (pPic == nullptr)
        return nullptr;
    // The last pixel lies inside the area: place 5 and width 10 end at 14. A width of 0 was
    // refused above, as it would end before its start.
    pPic->Visible.Area = {{uiPlaceX, uiPlaceY},
                          {uiPlaceX + uiPicWidth - 1, uiPlaceY + uiPicHeight - 1}};
    pPic->Visible.iEnable = 1;
    if (strBitmapFile != nullptr) {
        pPic->pPicBitmap = BitmapForArea(strBitmapFile, pPic->Visible.Area);
        if (pPic->pPicBitmap == nullptr) {
            free(pPic);
            return nullptr;
        }
    }
    return pPic;
}

int DestroyPicture(GUIPICTURE **ppPicObj)
{
    if (ppPicObj == nullptr)
        return -1;
    GUIPICTURE *pPic = *ppPicObj;
    if (pPic == nullptr)
        return -2;
    // On failure the record and the caller's pointer stay as they are, so the picture still exists
    // after -3.
    if (pPic->pPicBitmap != nullptr && DestroyBitmap(&pPic->pPicBitmap) != 0)
        return -3;
    free(pPic);
    *ppPicObj = nullptr;
    return 0;
}

int SetPictureBitmap(const char *strBitmapFile, GUIPICTURE *pPicObj)
{
    if (strBitmapFile == nullptr || pPicObj == nullptr)
        return -1;
    if (pPicObj->pPicBitmap != nullptr && DestroyBitmap(&pPicObj->pPicBitmap) != 0)
        return -2;
    // The old bitmap is already gone here, so after -3 the picture has none and DisplayPicture
    // returns -2.
    pPicObj->pPicBitmap = BitmapForArea(strBitmapFile, pPicObj->Visible.Area);
    return pPicObj->pPicBitmap == nullptr ? -3 : 0;
}

int SetPictureArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                   unsigned int uiEndY, GUIPICTURE *pPicObj)
{
    // Equal start and end are accepted and mean one pixel; a refused area changes nothing.
    if (pPicObj == nullptr || uiEndX < uiStartX || uiEndY < uiStartY)
        return -1;
    pPicObj->Visible.Area = {{uiStartX, uiStartY}, {uiEndX, uiEndY}};
    if (pPicObj->pPicBitmap != nullptr) {
        SetBitmapView(uiEndX + 1 - uiStartX, uiEndY + 1 - uiStartY, pPicObj->pPicBitmap);
        SetBitmapPlace(uiStartX, uiStartY, pPicObj->pPicBitmap);
    }
    return 0;
}

int SetPictureEnable(int iEnable, GUIPICTURE *pPicObj)
{
    if (pPicObj == nullptr)
        return -1;
    pPicObj->Visible.iEnable = iEnable;
    return 0;
}

int SetPictureBrush(GUIBRUSH *pBrush, GUIPICTURE *pPicObj)
{
    return StoreBorrowed(pBrush, pPicObj, &GUIPICTURE::pPicBrush);
}

int SetPicturePen(GUIPEN *pPen, GUIPICTURE *pPicObj)
{
    return StoreBorrowed(pPen, pPicObj, &GUIPICTURE::pPicPen);
}

int SetPictureFont(GUIFONT *pFont, GUIPICTURE *pPicObj)
{
    return StoreBorrowed(pFont, pPicObj, &GUIPICTURE::pPicFont);
}

int DisplayPicture(GUIPICTURE *pPicObj)
{
    if (pPicObj == nullptr)
        return -1;
    if (!pPicObj->Visible.iEnable || pPicObj->pPicBitmap == nullptr)
        return -2;
    GUIDrawingLock lock;
    // Declared after the lock, so it is destroyed first, while the lock object still exists.
    ScopedComponentResources resources(pPicObj->pPicBrush, pPicObj->pPicPen, pPicObj->pPicFont);
    return DisplayBitmap(pPicObj->pPicBitmap) != 0 ? -3 : 0;
}
