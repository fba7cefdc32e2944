// Labels: a rectangle with a line, or a wrapped block, of text aligned in
// it. A label draws only glyph cells; it never clears its background.
#pragma once

#include "gui/brush.h"
#include "gui/font.h"
#include "gui/pen.h"
#include "gui/text.h"
#include "gui/window.h"

enum {
    GUILABEL_ALIGN_LEFT = 0,
    GUILABEL_ALIGN_RIGHT = 1,
    GUILABEL_ALIGN_CENTER = 2,
};

struct GUILABEL {
    GUIVISIBLE Visible;
    int iLblAlign;       // horizontal only; the text starts at the top edge
    GUITEXT *pLblText;   // owned; NULL for a label made without text
    GUIBRUSH *pLblBrush; // borrowed; NULL: the current one
    GUIPEN *pLblPen;
    GUIFONT *pLblFont;
};

// NULL if a size is 0 or no memory; the text (if any) is copied.
GUILABEL *CreateLabel(unsigned int uiPlaceX, unsigned int uiPlaceY, unsigned int uiLblWidth,
                      unsigned int uiLblHeight, const unsigned short *pTextData);
int DestroyLabel(GUILABEL **ppLblObj);
// -1 NULL argument, -2 failure; the caller keeps its string.
int SetLabelText(const unsigned short *pTextData, GUILABEL *pLblObj);
int SetLabelArea(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                 unsigned int uiEndY, GUILABEL *pLblObj);
// -1 for NULL or an alignment other than 0, 1, 2 (the old one is kept).
int SetLabelAlign(int iLblAlign, GUILABEL *pLblObj);
int SetLabelEnable(int iEnable, GUILABEL *pLblObj);
int SetLabelBrush(GUIBRUSH *pBrush, GUILABEL *pLblObj);
int SetLabelPen(GUIPEN *pPen, GUILABEL *pLblObj);
int SetLabelFont(GUIFONT *pFont, GUILABEL *pLblObj);
// -1 NULL, -2 disabled or without text, -3 the text cannot be loaded, -4
// an unknown alignment, -5 the text display failed (for example a text
// taller than the label, whose fitting lines stay drawn); 0 otherwise.
int DisplayLabel(GUILABEL *pLblObj);
