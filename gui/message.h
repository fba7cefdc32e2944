// The process-wide message object: one FIFO queue shared by the scheduler
// (type 1) and the window thread (type 2), and the registry that binds
// (message code, receiving object) pairs to handlers.
//
// The operations take no lock: every caller of the queue and registry
// operations holds the object's Mutex around the call, and only around it.
// ExecMessageProc takes the mutex itself, around the match only.
#pragma once

#include <cstdint>

#include "gui/list.h"
#include "gui/thread.h"

enum {
    GUIMSG_TYPE_SCHEDULER = 1,
    GUIMSG_TYPE_WINDOW = 2,
};

enum {
    GUIMSG_EXIT_GUI = 1,
    GUIMSG_CALL_WINDOW = 2,
    GUIMSG_DESTROY_WINDOW = 3,
    GUIMSG_INIT_WINDOW = 4,
    GUIMSG_EXIT_WINDOW = 5,
    GUIMSG_PAINT_WINDOW = 6,
    GUIMSG_LOOP_WINDOW = 7,
    GUIMSG_ENABLE_LOOP = 10,
    GUIMSG_DISABLE_LOOP = 11,
    GUIMSG_ERRPROC = 12,
    GUIMSG_KEY_DOWN = 13,
    GUIMSG_KEY_UP = 14,
    GUIMSG_COMP_DOWN = 15,
    GUIMSG_COMP_UP = 16,
    GUIMSG_KNOB_CLOCK = 17,
    GUIMSG_KNOB_ANTI = 18,
};

typedef int (*MSGFUNC)(void *pInArg, int iInLen, void *pOutArg, int iOutLen);

struct GUIMESSAGE_ITEM {
    int iMsgType;
    int iMsgCode;
    uintptr_t uiMsgValue; // a window record's address for codes 2 to 11
    int iValueLength;
    void *pRecvObj;
};

struct GUIMESSAGE_REG {
    int iMsgCode;
    void *pRecvObj;
    MSGFUNC fnMsgFunc;
    void *pOutArg;
    int iOutLength;
};

struct GUIMESSAGE {
    GUILIST *pMsgQueue;
    GUILIST *pMsgReg;
    GUIMUTEX Mutex;
};

GUIMESSAGE *CreateMessage(int iQueueLimit, int iRegLimit);
int DestroyMessage(GUIMESSAGE **ppMsgObj);
GUIMESSAGE *GetCurrMessage();
int SetCurrMessage(GUIMESSAGE *pMsgObj);

int WriteMessageQueue(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj);
GUIMESSAGE_ITEM *ReadMessageQueue(GUIMESSAGE *pMsgObj);
GUIMESSAGE_ITEM *RecvSpecialMessage(int iMsgType, GUIMESSAGE *pMsgObj);
int ClearMessageQueue(GUIMESSAGE *pMsgObj);

int LoginMessageReg(int iMsgCode, void *pRecvObj, MSGFUNC fnMsgFunc, void *pOutArg, int iOutLength,
                    GUIMESSAGE *pMsgObj);
int LogoutMessageReg(int iMsgCode, void *pRecvObj, GUIMESSAGE *pMsgObj);
int ClearMessageReg(GUIMESSAGE *pMsgObj);
GUIMESSAGE_REG *MatchMessageReg(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj);
int ExecMessageProc(GUIMESSAGE_ITEM *pMsgItem, GUIMESSAGE *pMsgObj);

// Allocates a message and appends it under the object's mutex; the item is
// freed again when the queue refuses it. Returns WriteMessageQueue's code,
// or -5 when the item cannot be allocated.
int PostMessage(int iMsgType, int iMsgCode, uintptr_t uiMsgValue, void *pRecvObj,
                GUIMESSAGE *pMsgObj);
