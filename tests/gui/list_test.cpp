/*
 * Checks the circular, doubly linked list whose items are linked in place and owned by the caller.
 * Every item records its list in pOwner, and the add, delete, move and splice calls use that
 * owner, the count and the limit to refuse wrong requests with negative codes. After most changes
 * Walk verifies the whole chain, so a broken link shows up even where the return code is right.
 */
#include "gui/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The items of a list in order, checking the circular links both ways.
std::vector<GUILIST_ITEM *> Walk(GUILIST *pList)
{
    std::vector<GUILIST_ITEM *> items;
    GUILIST_ITEM *pItem = pList->pHead;
    // Steps by the count and not until the head comes round again, so a broken ring cannot loop
    // for ever.
    for (int i = 0; i < pList->iCount; i++, pItem = pItem->pNext) {
        EXPECT_EQ(pItem->pOwner, pList);
        EXPECT_EQ(pItem->pNext->pPrev, pItem);
        items.push_back(pItem);
    }
    if (pList->iCount > 0) {
        // After iCount steps from the head the walk must be back at the head; a count that is too
        // high or too low stops elsewhere.
        EXPECT_EQ(pItem, pList->pHead) << "the chain is circular";
        EXPECT_EQ(pList->pHead->pPrev, pList->pTail);
    } else {
        EXPECT_EQ(pList->pHead, nullptr);
        EXPECT_EQ(pList->pTail, nullptr);
    }
    return items;
}

// Keeps every list made through Make and frees them after the test, whatever they still hold.
struct ListFixture : ::testing::Test {
    ~ListFixture() override
    {
        for (GUILIST *pList : lists) {
            // DestroyList refuses a list with items, so it is reset first. Deleting item by item
            // is no option here: local items, such as the vector in LimitIsExact, no longer exist.
            InitList(pList);
            DestroyList(pList);
        }
    }
    GUILIST *Make(int iLimit)
    {
        lists.push_back(CreateList(iLimit));
        return lists.back();
    }
    std::vector<GUILIST *> lists;
    // Zeroed, so every item starts with a null pOwner, which means that it is in no list.
    GUILIST_ITEM items[8] = {};
};

TEST_F(ListFixture, LimitIsExact)
{
    GUILIST *pList = Make(1000);
    std::vector<GUILIST_ITEM> many(1001);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(ListAdd(&many[i], pList), 0);
    EXPECT_EQ(ListFull(pList), 1);
    EXPECT_EQ(ListAdd(&many[1000], pList), -2);
    EXPECT_EQ(pList->iCount, 1000);
    EXPECT_EQ(pList->pTail, &many[999]);
    // A refused item is left untouched and can still be added elsewhere.
    EXPECT_EQ(many[1000].pOwner, nullptr);

    GUILIST *pNone = Make(0);
    EXPECT_EQ(ListAdd(&items[0], pNone), -2) << "a limit of 0 accepts nothing";
    EXPECT_EQ(CreateList(-1), nullptr);
}

TEST_F(ListFixture, DeletingKeepsHeadTailAndLinks)
{
    GUILIST *pList = Make(10);
    for (int i = 0; i < 3; i++)
        ListAdd(&items[i], pList);
    // The three deletions cover the head, then the tail, then the only item left, each of which
    // changes different end pointers.
    EXPECT_EQ(ListDel(&items[0], pList), 0);
    EXPECT_EQ(Walk(pList), (std::vector<GUILIST_ITEM *>{&items[1], &items[2]}));
    EXPECT_EQ(items[0].pOwner, nullptr);
    EXPECT_EQ(items[0].pNext, nullptr);
    EXPECT_EQ(items[0].pPrev, nullptr);

    EXPECT_EQ(ListDel(&items[2], pList), 0);
    EXPECT_EQ(pList->pTail, &items[1]);
    EXPECT_EQ(ListDel(&items[1], pList), 0);
    Walk(pList);
    EXPECT_EQ(pList->iCount, 0);
    EXPECT_EQ(ListEmpty(pList), 1);
}

TEST_F(ListFixture, ItemOfAnotherListIsRefused)
{
    GUILIST *pFirst = Make(10);
    GUILIST *pSecond = Make(10);
    ListAdd(&items[0], pFirst);
    ListAdd(&items[1], pSecond);
    // The owner decides, not a search: deleting through the wrong list would upset the count and
    // ends of both.
    EXPECT_EQ(ListDel(&items[0], pSecond), -2);
    EXPECT_EQ(ListDel(&items[2], pSecond), -2) << "an item in no list";
    EXPECT_EQ(Walk(pFirst), std::vector<GUILIST_ITEM *>{&items[0]});
    EXPECT_EQ(Walk(pSecond), std::vector<GUILIST_ITEM *>{&items[1]});
    EXPECT_EQ(ListDel(nullptr, pFirst), -1);
    EXPECT_EQ(DestroyList(pFirst), -2) << "a list holding items is not freed";
}

TEST_F(ListFixture, MoveTakesTheItemToTheOtherTail)
{
    GUILIST *pFrom = Make(10);
    GUILIST *pTo = Make(2);
    ListAdd(&items[0], pFrom);
    ListAdd(&items[1], pFrom);
    ListAdd(&items[2], pTo);
    EXPECT_EQ(ListMove(&items[0], pTo), 0);
    EXPECT_EQ(Walk(pFrom), std::vector<GUILIST_ITEM *>{&items[1]});
    EXPECT_EQ(Walk(pTo), (std::vector<GUILIST_ITEM *>{&items[2], &items[0]}));
    // pTo has a limit of 2 and now holds items 2 and 0; the refused item stays in pFrom.
    EXPECT_EQ(ListMove(&items[1], pTo), -2) << "full";
    EXPECT_EQ(ListMove(&items[3], Make(5)), -3) << "in no list";
}

TEST_F(ListFixture, SpliceAppendsInOrderAndEmptiesTheSource)
{
    GUILIST *pAttach = Make(10);
    GUILIST *pList = Make(5);
    ListAdd(&items[0], pList);
    for (int i = 1; i < 4; i++)
        ListAdd(&items[i], pAttach);
    EXPECT_EQ(ListSplice(pAttach, pList), 0);
    EXPECT_EQ(Walk(pList),
              (std::vector<GUILIST_ITEM *>{&items[0], &items[1], &items[2], &items[3]}));
    Walk(pAttach);
    EXPECT_EQ(pAttach->iCount, 0);

    GUILIST *pEmpty = Make(5);
    EXPECT_EQ(ListSplice(pAttach, pEmpty), -2) << "nothing to attach";
    ListAdd(&items[4], pAttach);
    ListAdd(&items[5], pAttach);
    // A splice is all or nothing: 6 items would not fit in 5, so none move, and the source still
    // has both for the next call.
    EXPECT_EQ(ListSplice(pAttach, pList), -3) << "4 + 2 exceed the limit of 5";
    EXPECT_EQ(pList->iCount, 4);
    EXPECT_EQ(ListSplice(pAttach, pEmpty), 0) << "an empty list takes over the chain";
    EXPECT_EQ(Walk(pEmpty), (std::vector<GUILIST_ITEM *>{&items[4], &items[5]}));
}

} // namespace
