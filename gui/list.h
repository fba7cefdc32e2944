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

// Node helpers shared by the queues and the registry, whose nodes carry a
// malloc'ed payload each.
// Appends a node carrying pObj: 0, -2 no list or full, iNoMemory when the
// node cannot be allocated, iRefused when appending fails (node freed).
int ListAddObject(void *pObj, GUILIST *pList, int iNoMemory, int iRefused);
// Unlinks and frees the node, handing back its payload (NULL on failure).
void *ListTakeObject(GUIOBJ *pNode, GUILIST *pList);
// Takes the head node's payload, freeing the node; NULL when empty.
void *ListTakeFirstObject(GUILIST *pList);
// The first node whose payload satisfies fnMatch(pObj, pKey), or NULL.
GUIOBJ *ListFindObject(GUILIST *pList, bool (*fnMatch)(void *pObj, const void *pKey),
                       const void *pKey);
// Unlinks and frees every node with its payload: 0, or -3 if a removal fails.
int ListFreeObjects(GUILIST *pList);
