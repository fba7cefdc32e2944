/*
 * Keeps an owned GUITEXT fitted to a label's rectangle and draws it with the label's brush, pen
 * and font. The setters store state and adjust the text's view; alignment becomes a start position
 * only in DisplayLabel, because it needs the width found by loading the text. The drawing lock is
 * held from that load until the drawing is done.
 */
#include "gui/label.h"

#include "gui/component_resources.h"
#include "gui/drawing_lock.h"
#include "gui/resource.h"

#include <cstdlib>

namespace
{

unsigned int AreaWidth(const GUIRECTANGLE &area)
{
    // End lies inside the area, hence the + 1: x from 10 to 109 is 100 wide.
    return area.End.x + 1 - area.Start.x;
}
unsigned int AreaHeight(const GUIRECTANGLE &area)
{
    return area.End.y + 1 - area.Start.y;
}

// Where the text starts so that it sits left, right or centred in the
// label; a text at least as wide as the label starts at its left edge.
unsigned int AlignedX(const GUILABEL *pLbl)
{
    const GUIRECTANGLE &area = pLbl->Visible.Area;
    const unsigned int uiAreaWidth = AreaWidth(area);
    const unsigned int uiTextWidth = pLbl->pLblText->uiViewWidth;
    // The width test also keeps the unsigned subtraction below from wrapping.
    if (pLbl->iLblAlign == GUILABEL_ALIGN_LEFT || uiTextWidth >= uiAreaWidth)
        return area.Start.x;
    // In an area from x = 10 to 109, a text 31 wide leaves 69 columns spare: right alignment
    // starts at 10 + 69 = 79, centring at 10 + 34 = 44, with the odd column left over on the
    // right.
    const unsigned int uiSpare = uiAreaWidth - uiTextWidth;
    return area.Start.x + (pLbl->iLblAlign == GUILABEL_ALIGN_RIGHT ? uiSpare : uiSpare / 2);
}

} // namespace

GUILABEL *CreateLabel(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiLblWidth,
                      unsigned int uiLblHeight, const unsigned short *pTextData)
{
    if (uiLblWidth == 0 || uiLblHeight == 0)
        return nullptr;
    // Zeroed, so text, brush, pen and font start as NULL, which the code here and in DisplayLabel
    // relies on for a label without text.
    auto *pLbl = static_cast<GUILABEL *>(calloc(1, sizeof(GUILABEL)));
    if (pLbl == nullptr)
        return nullptr;
    pLbl->Visible.Area = {{uiPlaceX, uiPlaceY},
                          {uiPlaceX + uiLblWidth - 1, uiPlaceY + uiLblHeight - 1}};
    pLbl->Visible.iEnable = 1;
    pLbl->iLblAlign = GUILABEL_ALIGN_LEFT;
    if (pTextData != nullptr) {
        pLbl->pLblText = CreateText(pTextData, uiPlaceX, uiPlaceY);
        if (pLbl->pLblText == nullptr) {
            free(pLbl);
            return nullptr;
        }
        SetTextView(uiLblWidth, uiLblHeight, pLbl->pLblText);
    }
    return pLbl;
}

int DestroyLabel(GUILABEL **ppLblObj)
{
    if (ppLblObj == nullptr)
        return -1;
    GUILABEL *pLbl = *ppLblObj;
    if (pLbl == nullptr)
        return -2;
    // If the text cannot be destroyed, the label and the caller's pointer are kept, so the call
    // can be repeated. Brush, pen and font are borrowed and are not freed.
    if (pLbl->pLblText != nullptr && DestroyText(&pLbl->pLblText) != 0)
        return -3;
    free(pLbl);
    *ppLblObj = nullptr;
    return 0;
}

int SetLabelText(const unsigned short *pTextData, GUILABEL *pLblObj)
{
    if (pTextData == nullptr || pLblObj == nullptr)
        return -1;
    const GUIRECTANGLE &area = pLblObj->Visible.Area;
    // A label made without text gets its GUITEXT on the first call; later calls replace the string
    // inside the existing object.
    if (pLblObj->pLblText == nullptr) {
        pLblObj->pLblText = CreateText(pTextData, area.Start.x, area.Start.y);
        if (pLblObj->pLblText == nullptr)
            return -2;
    } else if (SetTextData(pTextData, pLblObj->pLblText) != 0) {
        return -2;
    }
    // AlignedX reads the view width as the text's width, so on both paths the view goes back to
    // the label's full size for the next measurement.
    SetTextView(AreaWidth(area), AreaHeight(area), pLblObj->pLblText);
    return 0;
}

int SetLabelArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                 unsigned int uiEndY, GUILABEL *pLblObj)
{
    if (pLblObj == nullptr || uiEndX < uiStartX || uiEndY < uiStartY)
        return -1;
    pLblObj->Visible.Area = {{uiStartX, uiStartY}, {uiEndX, uiEndY}};
    GUITEXT *pText = pLblObj->pLblText;
    if (pText != nullptr) {
        // Unloaded so that the next display measures the text against the
        // new width again, as alignment needs.
        if (pText->ppTextMatrix != nullptr)
            UnloadTextMatrix(pText);
        SetTextView(uiEndX + 1 - uiStartX, uiEndY + 1 - uiStartY, pText);
        SetTextPlace(uiStartX, uiStartY, pText);
    }
    return 0;
}

int SetLabelAlign(int iLblAlign, GUILABEL *pLblObj)
{
    if (pLblObj == nullptr || iLblAlign < GUILABEL_ALIGN_LEFT || iLblAlign > GUILABEL_ALIGN_CENTER)
        return -1;
    pLblObj->iLblAlign = iLblAlign;
    return 0;
}

int SetLabelEnable(int iEnable, GUILABEL *pLblObj)
{
    if (pLblObj == nullptr)
        return -1;
    pLblObj->Visible.iEnable = iEnable;
    return 0;
}

int SetLabelBrush(GUIBRUSH *pBrush, GUILABEL *pLblObj)
{
    // The label stores just the pointer, so the brush must outlive its use here; the same goes for
    // the pen and the font below.
    return StoreBorrowed(pBrush, pLblObj, &GUILABEL::pLblBrush);
}

int SetLabelPen(GUIPEN *pPen, GUILABEL *pLblObj)
{
    return StoreBorrowed(pPen, pLblObj, &GUILABEL::pLblPen);
}

int SetLabelFont(GUIFONT *pFont, GUILABEL *pLblObj)
{
    return StoreBorrowed(pFont, pLblObj, &GUILABEL::pLblFont);
}

int DisplayLabel(GUILABEL *pLblObj)
{
    if (pLblObj == nullptr)
        return -1;
    // The text is measured with the current font, so the lock is taken
    // before it is loaded.
    GUIDrawingLock lock;
    GUITEXT *pText = pLblObj->pLblText;
    if (!pLblObj->Visible.iEnable || pText == nullptr)
        return -2;
    // A matrix that is already loaded is reused; SetLabelArea unloads it to force a new
    // measurement.
    if (pText->ppTextMatrix == nullptr && LoadTextMatrix(pText) != 0)
        return -3;
    // SetLabelAlign refuses such values, so this catches an alignment written straight into the
    // field.
    if (pLblObj->iLblAlign < GUILABEL_ALIGN_LEFT || pLblObj->iLblAlign > GUILABEL_ALIGN_CENTER)
        return -4;
    // Has to follow the load, since AlignedX needs the measured width.
    SetTextPlace(AlignedX(pLblObj), pLblObj->Visible.Area.Start.y, pText);
    ScopedComponentResources resources(pLblObj->pLblBrush, pLblObj->pLblPen, pLblObj->pLblFont);
    return DisplayText(pText) != 0 ? -5 : 0;
}
