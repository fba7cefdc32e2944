// Bitmaps: a BMP file under a name, decoded into an image on its first
// display and kept until it is unloaded. The file is open only while it is
// being read.
#pragma once

#include "gui/image.h"

struct GUIBITMAP {
    char *strBitmapFile;                    // owned copy
    int iBitmapFd;                          // -1 unless the file is being read
    unsigned int uiViewWidth, uiViewHeight; // how much to keep; 0: all
    unsigned int uiPlaceX, uiPlaceY;
    GUIIMAGE *pBitmapImg; // NULL while not loaded; owned
};

// The file is not opened here.
GUIBITMAP *CreateBitmap(const char *strBitmapFile, unsigned int uiPlaceX, unsigned int uiPlaceY);
int DestroyBitmap(GUIBITMAP **ppBitmapObj);

// Decodes the file: -1 NULL bitmap, -2 no name or already loaded, -3 the
// file cannot be opened, -4 the headers cannot be read, -5 not an accepted
// BMP, -6 the image cannot be made (a width or height of 0 included), -7
// the colour table cannot be read, -8 no memory for the row buffer. A view
// smaller than the picture keeps its bottom-left part. Rows the file ends
// before keep what the row buffer last held.
int LoadBitmapImage(GUIBITMAP *pBitmapObj);
// The 2 or 256 entries at offset 54 of a 1-bit or 8-bit file in a new
// palette; NULL on any failure or another depth. An open file stays open.
GUIPALETTE *ReadBitmapPalette(GUIBITMAP *pBitmapObj);
// Destroys the image and its palette: -1 NULL, -2 not loaded.
int UnloadBitmapImage(GUIBITMAP *pBitmapObj);

// Unloads, so that the next display decodes for the new view.
int SetBitmapView(unsigned int uiViewWidth, unsigned int uiViewHeight, GUIBITMAP *pBitmapObj);
int SetBitmapPlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUIBITMAP *pBitmapObj);
// Loads if needed, then displays: -1 NULL, -2 loading failed, -3 display
// failed.
int DisplayBitmap(GUIBITMAP *pBitmapObj);
