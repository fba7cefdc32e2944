/*
 * Turns the input records of a touch device into GUI events. The reader thread calls
 * CustomTouchFunc until the exit flag is 1; each call holds the object's mutex while it feeds
 * records to OnRecord, until one completes an event, one is refused or reading fails. The latest
 * position gathers in the touch object, but contacts, press and last posting time sit in one frame
 * shared by the whole process, so only one touch object can be in use at a time.
 */
#include "gui/touch.h"

#include "gui/resource.h"
#include "gui/event.h"
#include "gui/input_device.h"
#include "gui/scheduler.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <linux/input.h>

namespace
{

CurrentResource<GUITOUCH> g_CurrTouch;

constexpr int kMaxContacts = 5;
constexpr unsigned int kNoPress = 0xFFFFFFFFu;
// Moves and two-finger frames closer together than this are not posted.
constexpr uint64_t kThinningUs = 60000;

// Kept between steps; only the touch reader touches it, under the touch mutex.
struct TouchFrame {
    unsigned int uiX[kMaxContacts] = {};
    unsigned int uiY[kMaxContacts] = {};
    // Contacts closed so far in this frame; it can pass kMaxContacts, so it is checked before
    // indexing the arrays.
    int iContact = 0;
    uint64_t ullLastPosted = 0;
    unsigned int uiPress = kNoPress;
};
TouchFrame g_Frame;

unsigned int Distance(unsigned int a, unsigned int b)
{
    return a > b ? a - b : b - a;
}

enum class Step { KeepReading, Post, Refuse };

// Acts on one record; `uiCode` is the event this step will post.
Step OnRecord(GUITOUCH *pTouch, const input_event &Record, unsigned int &uiCode)
{
    const auto uiValue = static_cast<unsigned int>(Record.value);
    switch (Record.type) {
    case EV_KEY:
        if (Record.code != BTN_TOUCH)
            return Step::Refuse;
        // Only the kind of event is chosen here. Posting waits for SYN_REPORT, so that position
        // records of the same frame are taken in first.
        uiCode = Record.value != 0 ? GUIEVENT_TOUCH_DOWN : GUIEVENT_TOUCH_UP;
        return Step::KeepReading;
    case EV_REL:
        if (Record.code == REL_X)
            pTouch->uiCursX = uiValue;
        else if (Record.code == REL_Y)
            pTouch->uiCursY = uiValue;
        else
            return Step::Refuse;
        return Step::KeepReading;
    case EV_ABS:
        if (Record.code == ABS_MT_POSITION_X) {
            pTouch->uiCursX = uiValue;
            if (g_Frame.iContact < kMaxContacts)
                g_Frame.uiX[g_Frame.iContact] = uiValue;
        } else if (Record.code == ABS_MT_POSITION_Y) {
            pTouch->uiCursY = uiValue;
            if (g_Frame.iContact < kMaxContacts)
                g_Frame.uiY[g_Frame.iContact] = uiValue;
        }
        return Step::KeepReading;
    case EV_SYN:
        break;
    default:
        return Step::KeepReading;
    }
    // Closes one contact. The first leaves the event code alone; the second finds iContact at 1
    // and turns the frame into a two-finger event.
    if (Record.code == SYN_MT_REPORT) {
        if (g_Frame.iContact != 0)
            uiCode = GUIEVENT_TOUCH_PINCH;
        g_Frame.iContact++;
        return Step::KeepReading;
    }
    if (Record.code != SYN_REPORT)
        return Step::KeepReading;

    const uint64_t ullNow = static_cast<uint64_t>(Record.input_event_sec) * 1000000u +
                            static_cast<uint64_t>(Record.input_event_usec);
    // Reset before the thinning test, so that the frame after a dropped one also starts at slot 0.
    g_Frame.iContact = 0;
    if (uiCode == GUIEVENT_TOUCH_DOWN) {
        // Packed as in the posted event, x in the upper half: 100 and 50 give 6553650. Both must
        // fit in 16 bits.
        g_Frame.uiPress = (pTouch->uiCursX << 16) | pTouch->uiCursY;
    } else if (uiCode == GUIEVENT_TOUCH_UP) {
        // The release goes where the press went, wherever the finger left.
        pTouch->uiCursX = g_Frame.uiPress >> 16;
        pTouch->uiCursY = g_Frame.uiPress & 0xFFFFu;
        g_Frame.uiPress = kNoPress;
    } else {
        // Presses and releases never come here, so none is lost to thinning. After a post at
        // 1000000 us, a move at 1060000 is dropped and one at 1060001 goes out.
        if (ullNow - g_Frame.ullLastPosted <= kThinningUs)
            return Step::KeepReading;
        if (uiCode == GUIEVENT_TOUCH_PINCH) {
            // A two-finger event carries distances instead of a position: contacts at x 100 and
            // 340 give 240.
            pTouch->uiCursX = Distance(g_Frame.uiX[0], g_Frame.uiX[1]);
            pTouch->uiCursY = Distance(g_Frame.uiY[0], g_Frame.uiY[1]);
        }
    }
    g_Frame.ullLastPosted = ullNow;
    return Step::Post;
}

int ReadAndPost(GUITOUCH *pTouch)
{
    unsigned int uiCode = GUIEVENT_TOUCH_MOVE;
    for (;;) {
        input_event Record;
        if (ReadInputRecord(pTouch->iDevFd, &Record, sizeof Record) != 0)
            return -5;
        switch (OnRecord(pTouch, Record, uiCode)) {
        case Step::Refuse:
            return -3;
        case Step::Post: {
            const int iErr =
                PostEvent(uiCode, (pTouch->uiCursX << 16) | pTouch->uiCursY, GetCurrEvent());
            // The queue's -3 would read as a refused record, so it is renumbered.
            return iErr == -3 ? -4 : iErr;
        }
        case Step::KeepReading:
            break;
        }
    }
}

} // namespace

GUITOUCH *CreateTouch(const char *strDevName, int iDevType, THREADFUNC fnTouchThread)
{
    if (strDevName == nullptr || fnTouchThread == nullptr)
        return nullptr;
    auto *pTouch = static_cast<GUITOUCH *>(calloc(1, sizeof(GUITOUCH)));
    if (pTouch == nullptr)
        return nullptr;
    if (InitMutex(&pTouch->Mutex) != 0) {
        free(pTouch);
        return nullptr;
    }
    pTouch->iDevFd = OpenInputDevice(strDevName);
    if (pTouch->iDevFd < 0) {
        pthread_mutex_destroy(&pTouch->Mutex);
        free(pTouch);
        return nullptr;
    }
    pTouch->iDevType = iDevType;
    pTouch->fnTouchThread = fnTouchThread;
    // Clears what an earlier object left behind. This is done without the mutex, so no reader may
    // be running yet.
    g_Frame = TouchFrame();
    return pTouch;
}

int DestroyTouch(GUITOUCH **ppTouchObj)
{
    if (ppTouchObj == nullptr)
        return -1;
    if (*ppTouchObj == nullptr)
        return -2;
    // The record is freed even when closing fails, so -3 still leaves the caller's pointer null.
    // The reader thread must have ended before this.
    const int iClosed = plat_close((*ppTouchObj)->iDevFd);
    pthread_mutex_destroy(&(*ppTouchObj)->Mutex);
    free(*ppTouchObj);
    *ppTouchObj = nullptr;
    return iClosed != 0 ? -3 : 0;
}

GUITOUCH *GetCurrTouch()
{
    return g_CurrTouch.Get();
}

int SetCurrTouch(GUITOUCH *pTouchObj)
{
    return g_CurrTouch.Set(pTouchObj);
}

int CustomTouchFunc(GUITOUCH *pTouchObj)
{
    if (pTouchObj == nullptr)
        return -1;
    MutexLock(&pTouchObj->Mutex);
    const int iResult = ReadAndPost(pTouchObj);
    MutexUnlock(&pTouchObj->Mutex);
    return iResult;
}

void *DefaultTouchThread(void *pThreadArg)
{
    auto *pTouch = static_cast<GUITOUCH *>(pThreadArg);
    // Start-up starts the reader whatever the environment's set-up achieved.
    if (pTouch == nullptr) {
        puts("DefaultTouchThread: no touch screen, thread ends");
        return nullptr;
    }
    // Results are ignored: after a refused record or a failed read the loop simply tries again 50
    // ms later.
    while (GetExitFlag() != 1) {
        CustomTouchFunc(pTouch);
        MsecSleep(50);
    }
    return nullptr;
}
