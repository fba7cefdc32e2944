/*
 * Pairs a bounded message queue with a registry of handlers, both guarded by one mutex.
 * PostMessage allocates an item and queues it; a reader takes it with ReadMessageQueue or
 * RecvSpecialMessage, and ExecMessageProc calls the handler registered for its code and receiver.
 * PostMessage and ExecMessageProc take the mutex themselves, while the other queue and registry
 * functions do not, so threads sharing the object must hold it around those. An item taken from
 * the queue belongs to the reader.
 */
#include "gui/message.h"

#include "gui/resource.h"

#include <cstdlib>

namespace
{

CurrentResource<GUIMESSAGE> g_CurrMessage;

struct RegKey {
    int iMsgCode;
    const void *pRecvObj;
};

bool IsRegFor(void *pObj, const void *pKey)
{
    auto *pEntry = static_cast<GUIMESSAGE_REG *>(pObj);
    auto *pWanted = static_cast<const RegKey *>(pKey);
    // Both parts must match, so one code can have a different handler for each receiver.
    return pEntry->iMsgCode == pWanted->iMsgCode && pEntry->pRecvObj == pWanted->pRecvObj;
}

bool IsOfType(void *pObj, const void *pKey)
{
    return static_cast<GUIMESSAGE_ITEM *>(pObj)->iMsgType == *static_cast<const int *>(pKey);
}

GUIOBJ *FindRegNode(int iMsgCode, void *pRecvObj, GUILIST *pReg)
{
    const RegKey Key{iMsgCode, pRecvObj};
    return ListFindObject(pReg, IsRegFor, &Key);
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
        // One path serves whichever step failed: free accepts NULL, the new lists hold no nodes,
        // and the mutex is initialised last, so there is never one to destroy here.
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
    // Both emptiness tests come before the first release, so a refusal leaves the object whole.
    // ClearMessageQueue and ClearMessageReg empty the two lists beforehand.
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
    return g_CurrMessage.Get();
}

int SetCurrMessage(GUIMESSAGE *pMsgObj)
{
    return g_CurrMessage.Set(pMsgObj);
}

int WriteMessageQueue(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj)
{
    if (pMsgItem == nullptr || pMsgObj == nullptr)
        return -1;
    // Passes on -2 for a full queue, and uses -3 for no node memory and -4 for a refused append.
    // On failure the item stays with the caller.
    return ListAddObject(pMsgItem, pMsgObj->pMsgQueue, -3, -4);
}

GUIMESSAGE_ITEM *ReadMessageQueue(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr || pMsgObj->pMsgQueue == nullptr)
        return nullptr;
    return static_cast<GUIMESSAGE_ITEM *>(ListTakeFirstObject(pMsgObj->pMsgQueue));
}

GUIMESSAGE_ITEM *RecvSpecialMessage(int iMsgType, GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr || pMsgObj->pMsgQueue == nullptr)
        return nullptr;
    // Takes the oldest item of this type and leaves the others in order. Without a match the node
    // is NULL, and so is the result.
    GUIOBJ *pNode = ListFindObject(pMsgObj->pMsgQueue, IsOfType, &iMsgType);
    return static_cast<GUIMESSAGE_ITEM *>(ListTakeObject(pNode, pMsgObj->pMsgQueue));
}

int ClearMessageQueue(GUIMESSAGE *pMsgObj)
{
    if (pMsgObj == nullptr)
        return -1;
    if (pMsgObj->pMsgQueue == nullptr)
        return -2;
    // Frees the items, but nothing that a uiMsgValue may point to.
    return ListFreeObjects(pMsgObj->pMsgQueue);
}

// A code and receiver logged in twice are not refused. Entries are appended and searched from the
// head, so the earlier one answers until it is logged out.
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
    const int iErr = ListAddObject(pEntry, pMsgObj->pMsgReg, -4, -5);
    // The registry owns the entry only once it has been added.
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
    void *pEntry = ListTakeObject(pNode, pMsgObj->pMsgReg);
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
    return ListFreeObjects(pMsgObj->pMsgReg);
}

// The result still belongs to the registry and is freed by a logout, so it may be used only while
// the mutex is held; ExecMessageProc copies it for that reason.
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
    // Released before the call, so a handler can itself post to this object, which takes the same
    // mutex.
    MutexUnlock(&pMsgObj->Mutex);
    // Just the pointer's value is tested here; the entry behind it may be gone by now.
    if (pEntry == nullptr || Found.fnMsgFunc == nullptr)
        return -2;
    // The value is passed as a pointer whatever was posted, so a posted 7 arrives as the address 7
    // and the handler must convert it back. The item is not freed here.
    const int iResult = Found.fnMsgFunc(reinterpret_cast<void *>(pMsgItem->uiMsgValue),
                                        pMsgItem->iValueLength, Found.pOutArg, Found.iOutLength);
    return iResult != 0 ? -3 : 0;
}

// Adds -5 for no item memory to the codes of WriteMessageQueue, and gives -1 without a message
// object. The value length is set to 0, so handlers of messages posted this way get 0 as the
// length.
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
    // A queued item belongs to the queue, so it is freed here only when posting failed.
    if (iErr != 0)
        free(pItem);
    return iErr;
}
