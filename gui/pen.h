// The pen: the colour of every drawing primitive.
#pragma once

struct GUIPEN {
    int iPenType;  // stored, never read
    int iPenWidth; // stored, never read
    unsigned int uiPenColor;
};

GUIPEN *CreatePen(int iPenType, int iPenWidth, unsigned int uiPenColor);
int DestroyPen(GUIPEN **ppPenObj);
GUIPEN *GetCurrPen();
int SetCurrPen(GUIPEN *pPenObj);
