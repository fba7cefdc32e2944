#include "gui/component_resources.h"

ScopedComponentResources::ScopedComponentResources(GUIBRUSH *pBrush, GUIPEN *pPen, GUIFONT *pFont)
{
    if (pBrush != nullptr) {
        m_pOldBrush = GetCurrBrush();
        SetCurrBrush(pBrush);
    }
    if (pPen != nullptr) {
        m_pOldPen = GetCurrPen();
        SetCurrPen(pPen);
    }
    if (pFont != nullptr) {
        m_pOldFont = GetCurrFont();
        SetCurrFont(pFont);
    }
}

// Setting NULL is refused, so a kind that had no current object before
// keeps the component's.
ScopedComponentResources::~ScopedComponentResources()
{
    SetCurrBrush(m_pOldBrush);
    SetCurrPen(m_pOldPen);
    SetCurrFont(m_pOldFont);
}
