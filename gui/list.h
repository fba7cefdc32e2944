// Bounded, intrusive, circular doubly linked list: every queue, registry and
// component list of the framework. None of the operations locks; the owner
// of a list guards it.
#pragma once

struct GUILIST;

struct GUILIST_ITEM {
    GUILIST *pOwner; // the list the item is in, NULL when in none
    GUILIST_ITEM *pNext;
    GUILIST_ITEM *pPrev;
};

struct GUILIST {
    int iCount;
    int iLimit;
    GUILIST_ITEM *pHead;
    GUILIST_ITEM *pTail;
};

// The node of every framework list; List comes first so that a node
// pointer is an item pointer.
struct GUIOBJ {
    GUILIST_ITEM List;
    int iType;
    int iLength;
    void *pObj;
};

GUILIST *CreateList(int iLimit);
int InitList(GUILIST *pList);
int DestroyList(GUILIST *pList);
int ListAdd(GUILIST_ITEM *pItem, GUILIST *pList);
int ListDel(GUILIST_ITEM *pItem, GUILIST *pList);
int ListMove(GUILIST_ITEM *pItem, GUILIST *pList);
int ListSplice(GUILIST *pAttach, GUILIST *pList);
int ListEmpty(GUILIST *pList);
int ListFull(GUILIST *pList);

// Allocates a node for `pObj` (type and length 0); NULL when out of memory.
GUIOBJ *CreateListNode(void *pObj);
