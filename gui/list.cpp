/*
 * Keeps items in a ring, where the tail's pNext is the head and the head's pPrev is the tail, so
 * adding or removing needs no search. Walks end by iCount, as no link in the ring is NULL, and
 * pOwner lets ListDel refuse an item of another list. The object helpers wrap a payload in a heap
 * node, link it through ListAdd and free the node when the payload is taken.
 */
#include "gui/list.h"

#include <cstdlib>

GUILIST *CreateList(int iLimit)
{
    if (iLimit < 0)
        return nullptr;
    auto *pList = static_cast<GUILIST *>(malloc(sizeof(GUILIST)));
    if (pList == nullptr)
        return nullptr;
    pList->iLimit = iLimit;
    InitList(pList);
    return pList;
}

// Leaves iLimit alone, so CreateList sets it separately and ListSplice can empty a list without
// changing its bound.
int InitList(GUILIST *pList)
{
    if (pList == nullptr)
        return -1;
    pList->iCount = 0;
    pList->pHead = nullptr;
    pList->pTail = nullptr;
    return 0;
}

int DestroyList(GUILIST *pList)
{
    if (pList == nullptr)
        return -1;
    if (pList->iCount != 0)
        return -2;
    free(pList);
    return 0;
}

int ListAdd(GUILIST_ITEM *pItem, GUILIST *pList)
{
    if (pItem == nullptr || pList == nullptr)
        return -1;
    if (pList->iCount >= pList->iLimit)
        return -2;
    if (pList->pHead == nullptr) {
        // A lone item is its own neighbour, which closes the ring from the start.
        pItem->pNext = pItem;
        pItem->pPrev = pItem;
        pList->pHead = pItem;
    } else {
        // Linked while pTail still names the old tail; moving pTail first would tie the item to
        // itself.
        pItem->pPrev = pList->pTail;
        pItem->pNext = pList->pHead;
        pList->pTail->pNext = pItem;
        pList->pHead->pPrev = pItem;
    }
    pList->pTail = pItem;
    pItem->pOwner = pList;
    pList->iCount++;
    return 0;
}

int ListDel(GUILIST_ITEM *pItem, GUILIST *pList)
{
    if (pItem == nullptr || pList == nullptr)
        return -1;
    if (pItem->pOwner != pList || pList->iCount == 0)
        return -2;
    // A single item neighbours itself, so plain relinking would leave head and tail on the removed
    // item.
    if (pList->iCount == 1) {
        pList->pHead = nullptr;
        pList->pTail = nullptr;
    } else {
        pItem->pPrev->pNext = pItem->pNext;
        pItem->pNext->pPrev = pItem->pPrev;
        if (pList->pHead == pItem)
            pList->pHead = pItem->pNext;
        if (pList->pTail == pItem)
            pList->pTail = pItem->pPrev;
    }
    pList->iCount--;
    pItem->pOwner = nullptr;
    pItem->pNext = nullptr;
    pItem->pPrev = nullptr;
    return 0;
}

int ListMove(GUILIST_ITEM *pItem, GUILIST *pList)
{
    if (pItem == nullptr || pList == nullptr)
        return -1;
    // Tested before the removal, so a full target leaves the item in its old list.
    if (ListFull(pList))
        return -2;
    if (ListDel(pItem, pItem->pOwner) != 0)
        return -3;
    return ListAdd(pItem, pList);
}

int ListSplice(GUILIST *pAttach, GUILIST *pList)
{
    if (pAttach == nullptr || pList == nullptr)
        return -1;
    if (ListEmpty(pAttach) || ListFull(pList))
        return -2;
    // All or nothing: 3 items joining 2 under a limit of 4 would make 5, so neither list is
    // changed.
    if (pAttach->iCount + pList->iCount > pList->iLimit)
        return -3;
    // Without the new owner, ListDel on pList would refuse these items.
    GUILIST_ITEM *pItem = pAttach->pHead;
    for (int i = 0; i < pAttach->iCount; i++, pItem = pItem->pNext)
        pItem->pOwner = pList;
    if (pList->pHead == nullptr) {
        pList->pHead = pAttach->pHead;
    } else {
        pList->pTail->pNext = pAttach->pHead;
        pAttach->pHead->pPrev = pList->pTail;
        pAttach->pTail->pNext = pList->pHead;
        pList->pHead->pPrev = pAttach->pTail;
    }
    pList->pTail = pAttach->pTail;
    pList->iCount += pAttach->iCount;
    InitList(pAttach);
    return 0;
}

int ListEmpty(GUILIST *pList)
{
    return pList->iCount == 0 ? 1 : 0;
}

int ListFull(GUILIST *pList)
{
    return pList->iCount >= pList->iLimit ? 1 : 0;
}

GUIOBJ *CreateListNode(void *pObj)
{
    auto *pNode = static_cast<GUIOBJ *>(calloc(1, sizeof(GUIOBJ)));
    if (pNode != nullptr)
        pNode->pObj = pObj;
    return pNode;
}

// The two codes let callers keep their own error numbers. On any nonzero return pObj still belongs
// to the caller.
int ListAddObject(void *pObj, GUILIST *pList, int iNoMemory, int iRefused)
{
    if (pList == nullptr || ListFull(pList))
        return -2;
    GUIOBJ *pNode = CreateListNode(pObj);
    if (pNode == nullptr)
        return iNoMemory;
    if (ListAdd(&pNode->List, pList) != 0) {
        free(pNode);
        return iRefused;
    }
    return 0;
}

void *ListTakeObject(GUIOBJ *pNode, GUILIST *pList)
{
    if (pNode == nullptr || ListDel(&pNode->List, pList) != 0)
        return nullptr;
    void *pObj = pNode->pObj;
    free(pNode);
    return pObj;
}

void *ListTakeFirstObject(GUILIST *pList)
{
    // The cast holds because List is the first member of GUIOBJ. An empty list passes a NULL node,
    // which comes back as NULL.
    return ListTakeObject(reinterpret_cast<GUIOBJ *>(pList->pHead), pList);
}

GUIOBJ *ListFindObject(GUILIST *pList, bool (*fnMatch)(void *pObj, const void *pKey),
                       const void *pKey)
{
    GUILIST_ITEM *pItem = pList->pHead;
    for (int i = 0; i < pList->iCount; i++, pItem = pItem->pNext) {
        auto *pNode = reinterpret_cast<GUIOBJ *>(pItem);
        if (fnMatch(pNode->pObj, pKey))
            return pNode;
    }
    return nullptr;
}

int ListFreeObjects(GUILIST *pList)
{
    while (pList->pHead != nullptr) {
        void *pObj = ListTakeFirstObject(pList);
        // Ends the loop, which would otherwise run for ever on a head that cannot be removed.
        if (pObj == nullptr)
            return -3;
        free(pObj);
    }
    return 0;
}
