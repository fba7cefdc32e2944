/*
 * Makes pen records and holds the process-wide current one. A pen owns no further memory, so the
 * shared destroy helper frees it whole; its values are stored unchecked.
 */
#include "gui/pen.h"

#include "gui/resource.h"

namespace
{
CurrentResource<GUIPEN> g_CurrPen;
}

GUIPEN *CreatePen(int iPenType, int iPenWidth, unsigned int uiPenColor)
{
    auto *pPenObj = static_cast<GUIPEN *>(malloc(sizeof(GUIPEN)));
    if (pPenObj == nullptr)
        return nullptr;
    pPenObj->iPenType = iPenType;
    pPenObj->iPenWidth = iPenWidth;
    pPenObj->uiPenColor = uiPenColor;
    return pPenObj;
}

int DestroyPen(GUIPEN **ppPenObj)
{
    return DestroyPlainRecord(ppPenObj);
}
GUIPEN *GetCurrPen()
{
    return g_CurrPen.Get();
}
int SetCurrPen(GUIPEN *pPenObj)
{
    return g_CurrPen.Set(pPenObj);
}
