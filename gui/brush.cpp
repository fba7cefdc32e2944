/*
 * Allocates brush records, sets their two colours and keeps one shared current brush behind a
 * getter and a setter.
 */
#include "gui/brush.h"

#include "gui/colour.h"
#include "gui/resource.h"

namespace
{
CurrentResource<GUIBRUSH> g_CurrBrush;
}

GUIBRUSH *CreateBrush(int iBrushType)
{
    // malloc leaves the record uninitialised, so every field must be set below; both colours stay
    // GUI_NO_COLOR until SetBrushColor replaces them.
    auto *pBrushObj = static_cast<GUIBRUSH *>(malloc(sizeof(GUIBRUSH)));
    if (pBrushObj == nullptr)
        return nullptr;
    pBrushObj->iBrushType = iBrushType;
    pBrushObj->uiFgColor = GUI_NO_COLOR;
    pBrushObj->uiBgColor = GUI_NO_COLOR;
    return pBrushObj;
}

int SetBrushColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIBRUSH *pBrushObj)
{
    if (pBrushObj == nullptr)
        return -1;
    pBrushObj->uiFgColor = uiFgColor;
    pBrushObj->uiBgColor = uiBgColor;
    return 0;
}

int DestroyBrush(GUIBRUSH **ppBrushObj)
{
    return DestroyPlainRecord(ppBrushObj);
}
GUIBRUSH *GetCurrBrush()
{
    return g_CurrBrush.Get();
}
int SetCurrBrush(GUIBRUSH *pBrushObj)
{
    return g_CurrBrush.Set(pBrushObj);
}
