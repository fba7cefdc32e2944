// Decoded images and their display on the framebuffer map: every bitmap
// and every glyph reaches the screen through DisplayImage.
#pragma once

struct GUIPALETTE;

struct GUIIMAGE {
    unsigned int uiImgWidth, uiImgHeight;
    unsigned int uiImgDepth; // 1, 8 or 24
    // Rows top first, each (uiImgWidth x depth + 7) / 8 bytes; owned.
    // Depth 1: bit 7 is the leftmost pixel; 8: palette indices; 24: blue,
    // green, red.
    unsigned char *pImgData;
    unsigned int uiDispWidth, uiDispHeight; // drawn part, from the top-left of the data
    unsigned int uiPlaceX, uiPlaceY;
    unsigned int uiFgColor, uiBgColor; // set and clear pixels of a depth-1 image
    GUIPALETTE *pRefPal;               // colour table of a depth-8 image; not owned
};

// Data not initialised, display size = data size, place 0, 0, colours
// GUI_NO_COLOR, no palette; NULL for a size of 0, another depth or no
// memory.
GUIIMAGE *CreateImage(unsigned int uiImgWidth, unsigned int uiImgHeight, unsigned int uiImgDepth);
int DestroyImage(GUIIMAGE **ppImgObj);
int SetImagePlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUIIMAGE *pImgObj);
int SetImageColor(unsigned int uiFgColor, unsigned int uiBgColor, GUIIMAGE *pImgObj);
int SetImagePalette(GUIPALETTE *pRefPal, GUIIMAGE *pImgObj);

// Bytes in one data row.
unsigned int ImageRowBytes(const GUIIMAGE *pImgObj);

// -1 NULL image, -2 no current map, -3 place at or beyond the right or
// bottom edge, -4 an image depth other than 1, 8 or 24 (or a depth-8 image
// without a palette) or a screen depth other than 8, 16, 24 or 32; 0
// otherwise. An image crossing the right or bottom edge is cut there and
// keeps the reduced display size. Nothing is drawn on an 8-bit screen.
int DisplayImage(GUIIMAGE *pImgObj);
