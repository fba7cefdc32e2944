#include "gui/message.h"

#include <atomic>
#include <cstdlib>

namespace
{

std::atomic<GUIMESSAGE *> g_pCurrMessage{nullptr};

// Unlinks and frees a node, handing back its payload.
void *TakeNode(GUIOBJ *pNode, GUILIST *pList)
{
    if (ListDel(&pNode->List, pList) != 0)
        return nullptr;
    void *pObj = pNode->pObj;
    free(pNode);
    return pObj;
}

// Appends a node carrying pObj; -2 no list or full, -3 no memory, -4 refused.
int AppendNode(void *pObj, GUILIST *pList, int iNoMemory, int iRefused)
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

// Frees every node of the list together with its payload.
int ClearNodes(GUILIST *pList)
{
    while (pList->pHead != nullptr) {
        void *pObj = TakeNode(reinterpret_cast<GUIOBJ *>(pList->pHead), pList);
        if (pObj == nullptr)
            return -3;
        free(pObj);
    }
    return 0;
}

GUIOBJ *FirstNode(GUILIST *pList)
{
    return reinterpret_cast<GUIOBJ *>(pList->pHead);
}

GUIOBJ *NextNode(GUIOBJ *pNode, GUILIST *pList)
{
    return pNode->List.pNext == pList->pHead ? nullptr
                                             : reinterpret_cast<GUIOBJ *>(pNode->List.pNext);
}

GUIOBJ *FindRegNode(int iMsgCode, void *pRecvObj, GUILIST *pReg)
{
    for (GUIOBJ *pNode = FirstNode(pReg); pNode != nullptr; pNode = NextNode(pNode, pReg)) {
        auto *pEntry = static_cast<GUIMESSAGE_REG *>(pNode->pObj);
        if (pEntry->iMsgCode == iMsgCode && pEntry->pRecvObj == pRecvObj)
            return pNode;
    }
    return nullptr;
}

} // namespace

GUIMESSAGE *CreateMessage(int iQueueLimit, int iRegLimit)
{
    auto *pMsgObj = static_cast<GUIMESSAGE *>(malloc(sizeof(GUIMESSAGE)));
    if (pMsgObj == nullptr)
        return nullptr;
    pMsgObj->pMsgQueue = CreateList(iQueueLimit);
    pMsgObj->pMsgReg = CreateList(iRegLimit);
    if (pMsgObj->pMsgQueue == nullptr || pMsgObj->pMsgReg == nullptr ||
        InitMutex(&pMsgObj->Mutex) != 0) {
        free(pMsgObj->pMsgQueue);
        free(pMsgObj->pMsgReg);
        free(pMsgObj);
        return nullptr;
    }
    return pMsgObj;
}

int DestroyMessage(GUIMESSAGE **ppMsgObj)
{
    if (ppMsgObj == nullptr)
        return -1;
    GUIMESSAGE *pMsgObj = *ppMsgObj;
    if (pMsgObj == nullptr)
        return -2;
    if (!ListEmpty(pMsgObj->pMsgQueue))
        return -3;
    if (!ListEmpty(pMsgObj->pMsgReg))
        return -4;
    DestroyList(pMsgObj->pMsgQueue);
    DestroyList(pMsgObj->pMsgReg);
    pthread_mutex_destroy(&pMsgObj->Mutex);
    free(pMsgObj);
    *ppMsgObj = nullptr;
    return 0;
}

GUIMESSAGE *GetCurrMessage()
{
    return g_pCurrMessage.load();
}

int SetCurrMessage(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    g_pCurrMessage.store(pMsgObj);
    return 0;
}

int WriteMessageQueue(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj)
{
    if (pMsgItem == nullptr || pMsgObj == nullptr)
        return -1;
    return AppendNode(pMsgItem, pMsgObj->pMsgQueue, -3, -4);
}

GUIMESSAGE_ITEM *ReadMessageQueue(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr || pMsgObj->pMsgQueue == nullptr || ListEmpty(pMsgObj->pMsgQueue))
        return nullptr;
    return static_cast<GUIMESSAGE_ITEM *>(
        TakeNode(FirstNode(pMsgObj->pMsgQueue), pMsgObj->pMsgQueue));
}

GUIMESSAGE_ITEM *RecvSpecialMessage(int iMsgType, GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr || pMsgObj->pMsgQueue == nullptr)
        return nullptr;
    GUILIST *pQueue = pMsgObj->pMsgQueue;
    for (GUIOBJ *pNode = FirstNode(pQueue); pNode != nullptr; pNode = NextNode(pNode, pQueue)) {
        if (static_cast<GUIMESSAGE_ITEM *>(pNode->pObj)->iMsgType == iMsgType)
            return static_cast<GUIMESSAGE_ITEM *>(TakeNode(pNode, pQueue));
    }
    return nullptr;
}

int ClearMessageQueue(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    if (pMsgObj->pMsgQueue == nullptr)
        return -2;
    return ClearNodes(pMsgObj->pMsgQueue);
}

int LoginMessageReg(int iMsgCode, void *pRecvObj, MSGFUNC fnMsgFunc, void *pOutArg, int iOutLength,
                    GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    if (pMsgObj->pMsgReg == nullptr || ListFull(pMsgObj->pMsgReg))
        return -2;
    auto *pEntry = static_cast<GUIMESSAGE_REG *>(malloc(sizeof(GUIMESSAGE_REG)));
    if (pEntry == nullptr)
        return -3;
    *pEntry = GUIMESSAGE_REG{iMsgCode, pRecvObj, fnMsgFunc, pOutArg, iOutLength};
    const int iErr = AppendNode(pEntry, pMsgObj->pMsgReg, -4, -5);
    if (iErr != 0)
        free(pEntry);
    return iErr;
}

int LogoutMessageReg(int iMsgCode, void *pRecvObj, GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    if (pMsgObj->pMsgReg == nullptr || ListEmpty(pMsgObj->pMsgReg))
        return -2;
    GUIOBJ *pNode = FindRegNode(iMsgCode, pRecvObj, pMsgObj->pMsgReg);
    if (pNode == nullptr)
        return -4;
    void *pEntry = TakeNode(pNode, pMsgObj->pMsgReg);
    if (pEntry == nullptr)
        return -3;
    free(pEntry);
    return 0;
}

int ClearMessageReg(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    if (pMsgObj->pMsgReg == nullptr)
        return -2;
    return ClearNodes(pMsgObj->pMsgReg);
}

GUIMESSAGE_REG *MatchMessageReg(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj)
{
    if (pMsgItem == nullptr || pMsgObj == nullptr || pMsgObj->pMsgReg == nullptr)
        return nullptr;
    GUIOBJ *pNode = FindRegNode(pMsgItem->iMsgCode, pMsgItem->pRecvObj, pMsgObj->pMsgReg);
    return pNode == nullptr ? nullptr : static_cast<GUIMESSAGE_REG *>(pNode->pObj);
}

int ExecMessageProc(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj)
{
    if (pMsgItem == nullptr || pMsgObj == nullptr)
        return -1;
    MutexLock(&pMsgObj->Mutex);
    GUIMESSAGE_REG *pEntry = MatchMessageReg(pMsgItem, pMsgObj);
    // Copied under the lock: the handler may change the registry.
    GUIMESSAGE_REG Found = pEntry != nullptr ? *pEntry : GUIMESSAGE_REG{};
    MutexUnlock(&pMsgObj->Mutex);
    if (pEntry == nullptr || Found.fnMsgFunc == nullptr)
        return -2;
    const int iResult = Found.fnMsgFunc(reinterpret_cast<void *>(pMsgItem->uiMsgValue),
                                        pMsgItem->iValueLength, Found.pOutArg, Found.iOutLength);
    return iResult != 0 ? -3 : 0;
}

int PostMessage(int iMsgType, int iMsgCode, uintptr_t uiMsgValue, void *pRecvObj,
                GUIMESSAGE *pMsgObj)
{
    auto *pItem = static_cast<GUIMESSAGE_ITEM *>(malloc(sizeof(GUIMESSAGE_ITEM)));
    if (pItem == nullptr)
        return -5;
    *pItem = GUIMESSAGE_ITEM{iMsgType, iMsgCode, uiMsgValue, 0, pRecvObj};
    int iErr = -1;
    if (pMsgObj != nullptr) {
        MutexLock(&pMsgObj->Mutex);
        iErr = WriteMessageQueue(pItem, pMsgObj);
        MutexUnlock(&pMsgObj->Mutex);
    }
    if (iErr != 0)
        free(pItem);
    return iErr;
}
