// The brush: a foreground and a background colour, made current around
// the display of a component that carries its own.
#pragma once

struct GUIBRUSH {
    int iBrushType;
    unsigned int uiFgColor;
    unsigned int uiBgColor;
};

// Both colours start as GUI_NO_COLOR.
GUIBRUSH *CreateBrush(int iBrushType);
int SetBrushColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIBRUSH *pBrushObj);
int DestroyBrush(GUIBRUSH **ppBrushObj);
GUIBRUSH *GetCurrBrush();
int SetCurrBrush(GUIBRUSH *pBrushObj);
