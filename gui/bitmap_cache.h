// Pictures kept converted: each BMP file decoded and converted to the
// screen's pixel encoding once, so that every later display of it is a
// copy of rows. A picture is known by its path and the screen depth it was
// converted for, and is read again when its file's size, modification time
// or inode change (a replaced file shows on the next display). The memory
// the pictures take is bounded; the least recently shown goes first.
// Window threads and workers draw, so every call is safe from any thread.
#pragma once

#include <cstddef>

struct GUIBITMAP;

// The instrument's process must stay under 8 MiB of private memory with
// the screen, the font and every window's objects. The supplied pictures
// converted for its 16-bit panel take some 2.3 MiB, all of them, so 4 MiB
// keeps every one of them with room to spare and still leaves the rest of
// the program more than half of its budget.
constexpr size_t GUI_BITMAP_CACHE_BYTES = 4u * 1024u * 1024u;

// What DrawCachedBitmap returns when the cache cannot serve the picture (no
// file state to know it by, a picture larger than the bound, no memory, a
// screen depth pictures are not kept for): the caller decodes it itself.
constexpr int GUI_BITMAP_NOT_CACHED = 1;

// Draws the bitmap's view (the bottom-left part of the picture, view sizes
// 0 or larger than the picture meaning all of it, which the bitmap's view
// fields are set to) at its place on the current map, cut at the screen's
// edges:
// 0 drawn, -2 the file cannot be read or is not an accepted BMP, -3 the
// place lies at or beyond the right or bottom edge, or
// GUI_BITMAP_NOT_CACHED (nothing drawn; no current map included).
int DrawCachedBitmap(GUIBITMAP *pBitmapObj);

// Forgets every picture (the screen they were converted for is gone).
void ClearBitmapCache();
// The bytes the kept pictures take.
size_t BitmapCacheBytes();
