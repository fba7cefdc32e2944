// Pictures: a rectangle showing a BMP file. Buttons and icons are
// pictures in a window's component list, so touches on them become
// messages.
#pragma once

#include "gui/bitmap.h"
#include "gui/brush.h"
#include "gui/font.h"
#include "gui/pen.h"
#include "gui/window.h"

struct GUIPICTURE {
    GUIVISIBLE Visible;
    // Owned; at the area's top-left with a view of the area's size.
    GUIBITMAP *pPicBitmap;
    GUIBRUSH *pPicBrush; // borrowed; NULL: the current one
    GUIPEN *pPicPen;
    GUIFONT *pPicFont;
};

// NULL if a size is 0 or no memory. The file is read on the first display.
GUIPICTURE *CreatePicture(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiPicWidth,
                          unsigned int uiPicHeight, const char *strBitmapFile);
int DestroyPicture(GUIPICTURE **ppPicObj);
// Replaces the bitmap: -1 NULL argument, -2 the old one cannot be
// destroyed, -3 the new one cannot be made. The file is read again on the
// next display.
int SetPictureBitmap(const char *strBitmapFile, GUIPICTURE *pPicObj);
int SetPictureArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                   unsigned int uiEndY, GUIPICTURE *pPicObj);
// A disabled picture is neither drawn nor hit by touches.
int SetPictureEnable(int iEnable, GUIPICTURE *pPicObj);
int SetPictureBrush(GUIBRUSH *pBrush, GUIPICTURE *pPicObj);
int SetPicturePen(GUIPEN *pPen, GUIPICTURE *pPicObj);
int SetPictureFont(GUIFONT *pFont, GUIPICTURE *pPicObj);
// -1 NULL, -2 disabled or without bitmap, -3 the bitmap failed to display
// (missing or unsupported file; the screen keeps what was there).
int DisplayPicture(GUIPICTURE *pPicObj);
