/*
 * Checks the zero-terminated GUICHAR strings: making them from bytes, copying, appending and
 * comparing. Copy and append take the address of the destination pointer because they may replace
 * its buffer, and the caller frees every string that results.
 */
#include "gui/guichar.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(GuiChar, TransStringZeroExtendsEveryByte)
{
    GUICHAR *pText = TransString("A\xE9\xFF");
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText[0], 0x0041);
    // Where char is signed, 0xE9 is negative, and plain widening would give 0xFFE9 instead.
    EXPECT_EQ(pText[1], 0x00E9);
    EXPECT_EQ(pText[2], 0x00FF);
    EXPECT_EQ(pText[3], 0);
    free(pText);

    GUICHAR *pEmpty = TransString("");
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty[0], 0);
    free(pEmpty);
    EXPECT_EQ(TransString(nullptr), nullptr);
}

TEST(GuiChar, CopyAndConcatenateReplaceTheDestination)
{
    GUICHAR *pDest = TransString("old");
    GUICHAR *pSrc = TransString("new");
    GUICHAR *pEmpty = TransString("");
    GUICHAR *pExpected = TransString("newnew");

    // The assertion takes pDest by reference, so it compares the result with the pointer as it
    // stands after the call.
    ASSERT_EQ(StringCpy(&pDest, pSrc), pDest);
    EXPECT_EQ(StringCmp(pDest, pSrc), 0);
    EXPECT_NE(pDest, pSrc) << "a copy, not the source";
    ASSERT_NE(StringCat(&pDest, pSrc), nullptr);
    EXPECT_EQ(StringCmp(pDest, pExpected), 0);

    GUICHAR *pBefore = pDest;
    EXPECT_EQ(StringCat(&pDest, pEmpty), pBefore) << "an empty source changes nothing";

    // The destination must already hold a string; a null one is refused, not allocated.
    GUICHAR *pNull = nullptr;
    EXPECT_EQ(StringCpy(&pNull, pSrc), nullptr);
    EXPECT_EQ(StringCat(&pDest, nullptr), nullptr);
    EXPECT_EQ(StringCpy(nullptr, pSrc), nullptr);
    EXPECT_EQ(pDest, pBefore);
    for (GUICHAR *p : {pDest, pSrc, pEmpty, pExpected})
        free(p);
}

TEST(GuiChar, CompareGivesTheFirstDifference)
{
    GUICHAR *pAbc = TransString("abc");
    GUICHAR *pAbd = TransString("abd");
    GUICHAR *pAb = TransString("ab");
    EXPECT_EQ(StringCmp(pAbc, pAbd), 'c' - 'd');
    EXPECT_EQ(StringCmp(pAbd, pAbc), 'd' - 'c');
    EXPECT_EQ(StringCmp(pAbc, pAb), 'c');
    // The shorter string's terminator takes part in the comparison: 0 - 'c' is -99.
    EXPECT_EQ(StringCmp(pAb, pAbc), -'c');
    // Null also gives 0, so a result of 0 proves equality only when both strings exist.
    EXPECT_EQ(StringCmp(pAbc, nullptr), 0);
    for (GUICHAR *p : {pAbc, pAbd, pAb})
        free(p);
}

} // namespace
