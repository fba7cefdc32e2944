// The glyphs a font has rendered, kept so that a text is laid out from
// masks already made instead of reading and trimming each glyph from the
// font file again. Bounded: a table of slots, one glyph each, chosen by
// its code (the codes of Latin-1 text never share a slot in a 16 x 16
// font); a glyph whose slot is taken replaces the one there. Not locked:
// the font's file mutex guards it.
#pragma once

#include "gui/font.h"

// Per font. 512 glyphs of the 16 x 16 font: every code the station's
// Latin-1 texts use, twice over; three fonts (the most a window makes, on
// top of the program's own) keep 64 KiB in all.
constexpr unsigned int GUI_GLYPH_CACHE_BYTES = 16u * 1024u;

struct GUIGLYPHCACHE;

// A cache for glyphs of uiRows rows of uiRowBytes bytes; its table is made
// when the first glyph is kept. NULL when no memory.
GUIGLYPHCACHE *CreateGlyphCache(unsigned int uiRowBytes, unsigned int uiRows);
void DestroyGlyphCache(GUIGLYPHCACHE **ppCache);

// A new copy of the kept glyph `usCode` (release with DestroyFontMatrix),
// or NULL when it is not kept.
GUIFONT_MATRIX *CopyKeptGlyph(GUIGLYPHCACHE *pCache, unsigned short usCode);
// Keeps a copy of the glyph; nothing when the table cannot be made.
void KeepGlyph(GUIGLYPHCACHE *pCache, unsigned short usCode, const GUIFONT_MATRIX *pGlyph);

// A glyph record and its uiRowBytes x uiRows bytes of data in one block
// (data not initialised); NULL when no memory.
GUIFONT_MATRIX *NewFontMatrix(unsigned int uiRowBytes, unsigned int uiRows);
