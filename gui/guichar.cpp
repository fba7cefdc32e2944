/*
 * Handles zero-terminated GUICHAR strings held in malloc blocks. StringCpy and StringCat build the
 * new string first, then free the old block and redirect the caller's pointer, so other pointers
 * to the old string become invalid.
 */
#include "gui/guichar.h"

#include <cstdlib>
#include <cstring>

int StringLen(const GUICHAR *pString)
{
    int iLen = 0;
    while (pString[iLen] != 0)
        iLen++;
    return iLen;
}

// iLen leaves out the terminator, for which one more element is added.
static GUICHAR *AllocString(int iLen)
{
    return static_cast<GUICHAR *>(malloc((static_cast<size_t>(iLen) + 1) * sizeof(GUICHAR)));
}

GUICHAR *TransString(const char *pString)
{
    if (pString == nullptr)
        return nullptr;
    const size_t len = strlen(pString);
    GUICHAR *pResult = AllocString(static_cast<int>(len));
    if (pResult == nullptr)
        return nullptr;
    // Runs to len inclusive to copy the terminator. The cast keeps byte 0xE9 at 233 where plain
    // char is signed.
    for (size_t i = 0; i <= len; i++)
        pResult[i] = static_cast<unsigned char>(pString[i]);
    return pResult;
}

GUICHAR *StringCpy(GUICHAR **ppDest, GUICHAR *pSrc)
{
    if (ppDest == nullptr || *ppDest == nullptr || pSrc == nullptr)
        return nullptr;
    const int iLen = StringLen(pSrc);
    GUICHAR *pCopy = AllocString(iLen);
    if (pCopy == nullptr)
        return nullptr;
    memcpy(pCopy, pSrc, (static_cast<size_t>(iLen) + 1) * sizeof(GUICHAR));
    // Freed only after the copy, so pSrc may be the destination string itself, and a failed
    // allocation leaves the destination unchanged.
    free(*ppDest);
    *ppDest = pCopy;
    return pCopy;
}

GUICHAR *StringCat(GUICHAR **ppDest, GUICHAR *pSrc)
{
    if (ppDest == nullptr || *ppDest == nullptr || pSrc == nullptr)
        return nullptr;
    if (pSrc[0] == 0)
        return *ppDest;
    const int iDestLen = StringLen(*ppDest);
    const int iSrcLen = StringLen(pSrc);
    GUICHAR *pJoined = AllocString(iDestLen + iSrcLen);
    if (pJoined == nullptr)
        return nullptr;
    memcpy(pJoined, *ppDest, static_cast<size_t>(iDestLen) * sizeof(GUICHAR));
    memcpy(pJoined + iDestLen, pSrc, (static_cast<size_t>(iSrcLen) + 1) * sizeof(GUICHAR));
    free(*ppDest);
    *ppDest = pJoined;
    return pJoined;
}

int StringCmp(GUICHAR *pS1, GUICHAR *pS2)
{
    if (pS1 == nullptr || pS2 == nullptr)
        return 0;
    int i = 0;
    while (pS1[i] != 0 && pS1[i] == pS2[i])
        i++;
    // "ab" against "ac" gives -1; a string that ends first compares as smaller.
    return static_cast<int>(pS1[i]) - static_cast<int>(pS2[i]);
}
