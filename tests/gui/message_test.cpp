/*
 * Checks the message object, which joins a bounded queue of messages to a bounded registry of
 * handlers. Messages are written, read in order or picked by type; ExecMessageProc looks up the
 * handler registered for a message's code and receiver and runs it. Both parts must be empty
 * before the object can be destroyed, which the fixture sees to after each test.
 */
#include "gui/message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

struct MessageFixture : ::testing::Test {
    // The queue holds 4 messages and the registry 8 handlers; the limit tests below depend on
    // these numbers.
    MessageFixture() : pMsgObj(CreateMessage(4, 8)) {}
    ~MessageFixture() override
    {
        ClearMessageQueue(pMsgObj);
        ClearMessageReg(pMsgObj);
        // Succeeds only after both clears: a filled queue gives -3 and a filled registry -4.
        EXPECT_EQ(DestroyMessage(&pMsgObj), 0);
    }
    GUIMESSAGE_ITEM *Item(int iType, int iCode, void *pRecv = nullptr, uintptr_t uiValue = 0)
    {
        // Comes from malloc because whoever takes an item from the queue releases it with free.
        auto *pItem = static_cast<GUIMESSAGE_ITEM *>(malloc(sizeof(GUIMESSAGE_ITEM)));
        *pItem = GUIMESSAGE_ITEM{iType, iCode, uiValue, 0, pRecv};
        return pItem;
    }
    GUIMESSAGE *pMsgObj;
};

TEST_F(MessageFixture, SelectiveReceiveKeepsFifoOrderPerType)
{
    GUIMESSAGE_ITEM *pFirst = Item(2, 4);
    GUIMESSAGE_ITEM *pMiddle = Item(1, 2);
    GUIMESSAGE_ITEM *pLast = Item(2, 6);
    for (GUIMESSAGE_ITEM *p : {pFirst, pMiddle, pLast})
        ASSERT_EQ(WriteMessageQueue(p, pMsgObj), 0);

    // Taken from between two messages of type 2, which keep their order.
    EXPECT_EQ(RecvSpecialMessage(1, pMsgObj), pMiddle);
    EXPECT_EQ(RecvSpecialMessage(1, pMsgObj), nullptr);
    EXPECT_EQ(RecvSpecialMessage(2, pMsgObj), pFirst);
    EXPECT_EQ(ReadMessageQueue(pMsgObj), pLast);
    EXPECT_EQ(ReadMessageQueue(pMsgObj), nullptr);
    for (GUIMESSAGE_ITEM *p : {pFirst, pMiddle, pLast})
        free(p);
}

TEST_F(MessageFixture, FullQueueLeavesTheItemWithTheSender)
{
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(WriteMessageQueue(Item(2, 13), pMsgObj), 0);
    GUIMESSAGE_ITEM *pRefused = Item(2, 13);
    // A failed write does not take ownership, so the caller still has to free the item.
    EXPECT_EQ(WriteMessageQueue(pRefused, pMsgObj), -2);
    free(pRefused);
    EXPECT_EQ(WriteMessageQueue(nullptr, pMsgObj), -1);
    EXPECT_EQ(PostMessage(2, 13, 0, nullptr, pMsgObj), -2) << "the helper frees what was refused";

    EXPECT_EQ(DestroyMessage(&pMsgObj), -3) << "queue not empty";
    // A refused destroy leaves the pointer set, and the fixture still needs the object afterwards.
    ASSERT_NE(pMsgObj, nullptr);
    EXPECT_EQ(ClearMessageQueue(pMsgObj), 0);
    EXPECT_EQ(pMsgObj->pMsgQueue->iCount, 0);
}

struct Call {
    int iHandler;
    uintptr_t uiValue;
    void *pOutArg;
    int iOutLen;
};
// Shared by both handlers and never emptied by the fixture, so a test that uses it clears it
// first.
std::vector<Call> g_Calls;

int HandlerA(void *pInArg, int, void *pOutArg, int iOutLen)
{
    g_Calls.push_back({1, reinterpret_cast<uintptr_t>(pInArg), pOutArg, iOutLen});
    return 0;
}

int HandlerB(void *pInArg, int, void *pOutArg, int iOutLen)
{
    g_Calls.push_back({2, reinterpret_cast<uintptr_t>(pInArg), pOutArg, iOutLen});
    // Non-zero marks a failed handler; ExecMessageProc reports -3 for it, not the 7.
    return 7;
}

TEST_F(MessageFixture, EarliestRegistrationWinsUntilLoggedOut)
{
    g_Calls.clear();
    int iWindow = 0;
    int iOther = 0;
    int iOut = 0;
    ASSERT_EQ(LoginMessageReg(GUIMSG_KEY_DOWN, &iWindow, HandlerA, &iOut, 4, pMsgObj), 0);
    // The same code and receiver may be registered twice; the second entry waits behind the first.
    ASSERT_EQ(LoginMessageReg(GUIMSG_KEY_DOWN, &iWindow, HandlerB, nullptr, 0, pMsgObj), 0);

    GUIMESSAGE_ITEM Key{GUIMSG_TYPE_WINDOW, GUIMSG_KEY_DOWN, 0x2A, 0, &iWindow};
    EXPECT_EQ(ExecMessageProc(&Key, pMsgObj), 0);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].iHandler, 1);
    EXPECT_EQ(g_Calls[0].uiValue, 0x2Au) << "the value itself, passed as the pointer argument";
    EXPECT_EQ(g_Calls[0].pOutArg, &iOut);
    EXPECT_EQ(g_Calls[0].iOutLen, 4);

    // Removes only the earliest match, so HandlerB takes over for the same message.
    EXPECT_EQ(LogoutMessageReg(GUIMSG_KEY_DOWN, &iWindow, pMsgObj), 0);
    EXPECT_EQ(ExecMessageProc(&Key, pMsgObj), -3) << "the later handler returns non-zero";
    EXPECT_EQ(g_Calls.back().iHandler, 2);

    GUIMESSAGE_ITEM OtherReceiver{GUIMSG_TYPE_WINDOW, GUIMSG_KEY_DOWN, 0, 0, &iOther};
    GUIMESSAGE_ITEM OtherCode{GUIMSG_TYPE_WINDOW, GUIMSG_KEY_UP, 0, 0, &iWindow};
    const size_t calls = g_Calls.size();
    EXPECT_EQ(ExecMessageProc(&OtherReceiver, pMsgObj), -2);
    EXPECT_EQ(ExecMessageProc(&OtherCode, pMsgObj), -2);
    EXPECT_EQ(g_Calls.size(), calls) << "no handler runs without a match";
    // -4 means no such entry among others; an empty registry gives -2 instead.
    EXPECT_EQ(LogoutMessageReg(GUIMSG_KEY_UP, &iWindow, pMsgObj), -4);
    EXPECT_EQ(DestroyMessage(&pMsgObj), -4) << "registry not empty";
}

// A handler is not given its message object, so this one finds it here.
GUIMESSAGE *g_pSelfLogout;

int LogsItselfOut(void *, int, void *pOutArg, int)
{
    // Runs without the message mutex held, so it may lock it and change the registry.
    MutexLock(&g_pSelfLogout->Mutex);
    // The registration below passes the receiver as the output argument too, so the handler knows
    // which entry to remove.
    const int iErr = LogoutMessageReg(GUIMSG_ERRPROC, pOutArg, g_pSelfLogout);
    MutexUnlock(&g_pSelfLogout->Mutex);
    return iErr;
}

TEST_F(MessageFixture, HandlerMayChangeTheRegistry)
{
    int iWindow = 0;
    g_pSelfLogout = pMsgObj;
    ASSERT_EQ(LoginMessageReg(GUIMSG_ERRPROC, &iWindow, LogsItselfOut, &iWindow, 0, pMsgObj), 0);
    GUIMESSAGE_ITEM Err{GUIMSG_TYPE_WINDOW, GUIMSG_ERRPROC, 0, 0, &iWindow};
    EXPECT_EQ(ExecMessageProc(&Err, pMsgObj), 0);
    // The first run removed its own entry, so the same message now finds no handler.
    EXPECT_EQ(ExecMessageProc(&Err, pMsgObj), -2);
}

TEST_F(MessageFixture, RegistryLimitAndArguments)
{
    // Eight equal entries are accepted, null receiver included: duplicates count towards the
    // limit.
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(LoginMessageReg(13, nullptr, HandlerA, nullptr, 0, pMsgObj), 0);
    EXPECT_EQ(LoginMessageReg(13, nullptr, HandlerA, nullptr, 0, pMsgObj), -2);
    EXPECT_EQ(LoginMessageReg(13, nullptr, HandlerA, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ClearMessageReg(pMsgObj), 0);
    EXPECT_EQ(LogoutMessageReg(13, nullptr, pMsgObj), -2) << "empty registry";
    EXPECT_EQ(MatchMessageReg(nullptr, pMsgObj), nullptr);
    EXPECT_EQ(ExecMessageProc(nullptr, pMsgObj), -1);
    EXPECT_EQ(DestroyMessage(nullptr), -1);
    GUIMESSAGE *pNone = nullptr;
    // A null address gives -1, while a valid address holding a null object gives -2.
    EXPECT_EQ(DestroyMessage(&pNone), -2);
    EXPECT_EQ(SetCurrMessage(nullptr), -1);
}

} // namespace
