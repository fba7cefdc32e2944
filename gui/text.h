// Text objects: a GUICHAR string with a place and a view rectangle, laid
// out glyph by glyph in the current font with line wrapping.
#pragma once

#include "gui/font.h"

struct GUITEXT {
    unsigned int uiTextLength;              // code units
    unsigned short *pTextData;              // own copy
    unsigned int uiViewWidth, uiViewHeight; // 0: not yet set
    unsigned int uiPlaceX, uiPlaceY;        // top-left corner on screen
    GUIFONT_MATRIX **ppTextMatrix;          // one glyph per code unit; NULL while not loaded
};

// Copies the string; view 0 x 0, not loaded. NULL for a NULL string or no
// memory.
GUITEXT *CreateText(const unsigned short *pTextData, unsigned int uiPlaceX, unsigned int uiPlaceY);
// -1 NULL argument, -2 unloading failed, -3 no memory (nothing changed).
// Unloads and resets the view to 0 x 0.
int SetTextData(const unsigned short *pTextData, GUITEXT *pTextObj);
int SetTextView(unsigned int uiViewWidth, unsigned int uiViewHeight, GUITEXT *pTextObj);
int SetTextPlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUITEXT *pTextObj);

// Renders every glyph with the current font: -1 NULL text, -2 already
// loaded, -3 no memory, -4 no current font, -5 a glyph failed (the text
// stays unloaded). A view wider than the text shrinks to it; a view height
// of 0 becomes the font height.
int LoadTextMatrix(GUITEXT *pTextObj);
// -1 NULL text, -2 not loaded.
int UnloadTextMatrix(GUITEXT *pTextObj);

// Draws the text in the current font's colours, loading it first if
// needed: -1 NULL text, -2 loading failed, -3 no current font, -4 the text
// does not fit the view height (the glyphs before stay drawn), -6 a glyph
// failed to draw; 0 otherwise, also for an empty text. (Glyphs are drawn
// without allocating, so the -5 of a failed allocation does not occur.)
int DisplayText(GUITEXT *pTextObj);
int DestroyText(GUITEXT **ppTextObj);
