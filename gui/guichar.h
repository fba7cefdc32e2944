// GUICHAR strings: zero-terminated arrays of 16-bit code units, allocated
// with malloc and freed with free by whoever obtained them.
#pragma once

#include <cstdint>

typedef uint16_t GUICHAR;

GUICHAR *TransString(const char *pString);
GUICHAR *StringCpy(GUICHAR **ppDest, GUICHAR *pSrc);
GUICHAR *StringCat(GUICHAR **ppDest, GUICHAR *pSrc);
int StringCmp(GUICHAR *pS1, GUICHAR *pS2);

// Number of code units before the terminator.
int StringLen(const GUICHAR *pString);
