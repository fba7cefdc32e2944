// A component's own brush, pen and font are current only while it is
// displayed: this makes them current and puts the previous ones back.
#pragma once

#include "gui/brush.h"
#include "gui/font.h"
#include "gui/pen.h"

class ScopedComponentResources
{
  public:
    // NULL resources leave the current one of that kind in place.
    ScopedComponentResources(GUIBRUSH *pBrush, GUIPEN *pPen, GUIFONT *pFont);
    ~ScopedComponentResources();
    ScopedComponentResources(const ScopedComponentResources &) = delete;
    ScopedComponentResources &operator=(const ScopedComponentResources &) = delete;

  private:
    GUIBRUSH *m_pOldBrush = nullptr;
    GUIPEN *m_pOldPen = nullptr;
    GUIFONT *m_pOldFont = nullptr;
};
