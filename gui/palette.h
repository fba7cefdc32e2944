// Colour tables: the nearest-colour match of 8-bit screens and the colour
// table of 8-bit bitmaps.
#pragma once

struct GUIPALETTE {
    int iPalLength;           // 1 to 256 entries
    unsigned char *pTabEntry; // one block holding the three tables; owned
    unsigned char *pRedValue;
    unsigned char *pGreenValue;
    unsigned char *pBlueValue;
};

// Entries start out black.
GUIPALETTE *CreatePalette(int iPalLength);
int DestroyPalette(GUIPALETTE **ppPalObj);
GUIPALETTE *GetCurrPalette();
int SetCurrPalette(GUIPALETTE *pPalObj);

// Index of the entry nearest to the colour (ties: the highest index); -1
// for a NULL palette or when no entry is nearer than the largest possible
// distance.
int MatchPaletteColor(unsigned int uiRgbColor, GUIPALETTE *pPalObj);
