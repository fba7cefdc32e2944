// The image blitters, one per image depth and screen depth. Each copies
// the image's display rectangle from the top-left of its data to its place
// on the screen; the caller has checked and clipped the rectangle. Images
// are not drawn on 8-bit screens.
#pragma once

#include "gui/framebuffer.h"
#include "gui/image.h"

typedef int (*GUIBLITTER)(GUIIMAGE *pImgObj, GUIFBMAP *pFbmap);

#define GUI_DECLARE_BLITTERS(N)                                                                    \
    int _Image1Fb##N(GUIIMAGE *pImgObj, GUIFBMAP *pFbmap);                                         \
    int _Image8Fb##N(GUIIMAGE *pImgObj, GUIFBMAP *pFbmap);                                         \
    int _Image24Fb##N(GUIIMAGE *pImgObj, GUIFBMAP *pFbmap);

GUI_DECLARE_BLITTERS(8)
GUI_DECLARE_BLITTERS(16)
GUI_DECLARE_BLITTERS(24)
GUI_DECLARE_BLITTERS(32)

// NULL when either depth is not one of the table's.
GUIBLITTER GetBlitter(unsigned int uiImgDepth, unsigned int uiScreenBits);
