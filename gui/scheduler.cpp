#include "gui/scheduler.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

GUIMUTEX mutexThreadLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<void (*)(GUIWINDOW *)> fnAfterPaint{nullptr};
GUIMUTEX mutexExitFlag = PTHREAD_MUTEX_INITIALIZER;
int iExitFlag = 0;

std::atomic<unsigned long> ulThreadsJoined{0};
std::atomic<unsigned long> ulRecordsFreed{0};
std::atomic<unsigned long> ulSweeps{0};

uintptr_t WindowValue(GUIWINDOW *pWndObj)
{
    return reinterpret_cast<uintptr_t>(pWndObj);
}

GUIMESSAGE_ITEM *TakeMessage(int iMsgType, GUIMESSAGE *pMsgObj)
{
    MutexLock(&pMsgObj->Mutex);
    GUIMESSAGE_ITEM *pItem = RecvSpecialMessage(iMsgType, pMsgObj);
    MutexUnlock(&pMsgObj->Mutex);
    return pItem;
}

// The window records the scheduler is responsible for until they are
// destroyed. A window that is still current when its destroy message
// arrives cannot be destroyed then, and nothing would destroy it later; that is every
// window left by navigation, since the next one is painted only later. We
// keep such records and destroy them once another window is current.
struct SchedulerState {
    std::vector<GUIWINDOW *> running;  // thread started, not yet joined
    std::vector<GUIWINDOW *> finished; // thread joined (or never started), record alive
};

void Remember(std::vector<GUIWINDOW *> &list, GUIWINDOW *pWndObj)
{
    if (std::find(list.begin(), list.end(), pWndObj) == list.end())
        list.push_back(pWndObj);
}

void DestroyRecord(GUIWINDOW *pWndObj)
{
    if (DestroyWindow(&pWndObj) != 0) {
        fprintf(stderr, "window %p still holds components; its record is kept\n",
                static_cast<void *>(pWndObj));
        return;
    }
    ulRecordsFreed++;
}

// Destroys every finished window that is no longer current.
void DestroyFinished(SchedulerState &State)
{
    GUIWINDOW *pCurrent = GetCurrWindow();
    auto it = State.finished.begin();
    while (it != State.finished.end()) {
        if (*it == pCurrent) {
            ++it;
            continue;
        }
        DestroyRecord(*it);
        it = State.finished.erase(it);
    }
    ulSweeps++;
}

void JoinWindowThread(SchedulerState &State, GUIWINDOW *pWndObj)
{
    auto it = std::find(State.running.begin(), State.running.end(), pWndObj);
    if (it == State.running.end())
        return;
    ThreadJoin(pWndObj->thdWndTid, nullptr);
    ulThreadsJoined++;
    State.running.erase(it);
    Remember(State.finished, pWndObj);
}

void CallWindow(SchedulerState &State, GUIWINDOW *pWndObj)
{
    THREADFUNC fnEntry =
        pWndObj->fnWndThread != nullptr ? pWndObj->fnWndThread : DefaultWindowThread;
    GUITHREAD Thread;
    if (ThreadCreate(&Thread, fnEntry, pWndObj) != 0) {
        fprintf(stderr, "window %p: its thread cannot be started\n", static_cast<void *>(pWndObj));
        return;
    }
    pWndObj->thdWndTid = Thread;
    State.running.push_back(pWndObj);
}

void HandleSchedulerMessage(SchedulerState &State, GUIMESSAGE_ITEM *pItem)
{
    auto *pWndObj = reinterpret_cast<GUIWINDOW *>(pItem->uiMsgValue);
    switch (pItem->iMsgCode) {
    case GUIMSG_CALL_WINDOW:
        if (pWndObj != nullptr)
            CallWindow(State, pWndObj);
        break;
    case GUIMSG_DESTROY_WINDOW:
        if (pWndObj != nullptr)
            JoinWindowThread(State, pWndObj);
        break;
    case GUIMSG_EXIT_GUI:
        SetExitFlag(1);
        break;
    default:
        break;
    }
}

// Takes the scheduler messages left in the queue; true if there were any.
bool TakeLeftMessages(SchedulerState &State, GUIMESSAGE *pMsgObj)
{
    bool bTookMessage = false;
    while (GUIMESSAGE_ITEM *pItem = TakeMessage(GUIMSG_TYPE_SCHEDULER, pMsgObj)) {
        auto *pWndObj = reinterpret_cast<GUIWINDOW *>(pItem->uiMsgValue);
        // A called window that never ran owns nothing but its record.
        if (pItem->iMsgCode == GUIMSG_CALL_WINDOW && pWndObj != nullptr)
            Remember(State.finished, pWndObj);
        free(pItem);
        bTookMessage = true;
    }
    return bTookMessage;
}

// After the exit flag: wait for every window thread (each runs its
// window's Exit and ends), take the scheduler messages they left, and
// destroy every record. Repeats until no thread runs and no message came.
void ShutDownWindows(SchedulerState &State, GUIMESSAGE *pMsgObj)
{
    for (;;) {
        while (!State.running.empty())
            JoinWindowThread(State, State.running.front());
        if (!TakeLeftMessages(State, pMsgObj))
            break;
    }
    ResetCurrWindow();
    DestroyFinished(State);
}

} // namespace

// The scheduler's locks are made statically: re-making a lock that another
// thread of an earlier run may still touch would be undefined, and a static
// lock cannot fail to be made.
int InitExitFlag()
{
    SetExitFlag(0);
    return 0;
}

int GetExitFlag()
{
    MutexLock(&mutexExitFlag);
    const int iFlag = iExitFlag;
    MutexUnlock(&mutexExitFlag);
    return iFlag;
}

int SetExitFlag(int iFlag)
{
    MutexLock(&mutexExitFlag);
    iExitFlag = iFlag;
    MutexUnlock(&mutexExitFlag);
    return 0;
}

GUISCHEDULER_TALLY GetSchedulerTally()
{
    return {ulThreadsJoined.load(), ulRecordsFreed.load(), ulSweeps.load()};
}

void SetAfterPaintHook(void (*fnHook)(GUIWINDOW *pWndObj))
{
    fnAfterPaint.store(fnHook);
}

int InitThreadLock()
{
    return 0;
}

int LockWindowThread()
{
    return MutexLock(&mutexThreadLock);
}

int UnlockWindowThread()
{
    return MutexUnlock(&mutexThreadLock);
}

void DestroyWindowsCalledTooLate(GUIMESSAGE *pMsgObj)
{
    SchedulerState State;
    TakeLeftMessages(State, pMsgObj);
    DestroyFinished(State);
}

void *WindowSchedulerThread(void *pThreadArg)
{
    auto *pMsgObj = static_cast<GUIMESSAGE *>(pThreadArg);
    SchedulerState State;
    MsecSleep(100);
    while (GetExitFlag() != 1) {
        GUIMESSAGE_ITEM *pItem = TakeMessage(GUIMSG_TYPE_SCHEDULER, pMsgObj);
        if (pItem == nullptr) {
            DestroyFinished(State);
            MsecSleep(50);
            continue;
        }
        HandleSchedulerMessage(State, pItem);
        free(pItem);
    }
    ShutDownWindows(State, pMsgObj);
    return nullptr;
}

namespace
{

struct WindowRun {
    GUIWINDOW *pWndObj;
    GUIMESSAGE *pMsgObj;
    int iRun = 1;
    int iLoop = 1;
    bool bInitialised = false; // Init ran and Exit has not
};

void PostToWindow(WindowRun &Run, int iMsgCode)
{
    PostMessage(GUIMSG_TYPE_WINDOW, iMsgCode, WindowValue(Run.pWndObj), nullptr, Run.pMsgObj);
}

// The control codes that act on the window named in the message's value.
bool IsWindowControl(int iMsgCode)
{
    switch (iMsgCode) {
    case GUIMSG_INIT_WINDOW:
    case GUIMSG_EXIT_WINDOW:
    case GUIMSG_PAINT_WINDOW:
    case GUIMSG_LOOP_WINDOW:
    case GUIMSG_ENABLE_LOOP:
    case GUIMSG_DISABLE_LOOP:
        return true;
    default:
        return false;
    }
}

void HandleWindowMessage(WindowRun &Run, GUIMESSAGE_ITEM *pItem)
{
    GUIWINDOW *pWndObj = Run.pWndObj;
    // A window leaves its last loop message (and anything it sent itself
    // just before navigating) in the shared queue; acting on it here would
    // run this window's Loop before its Init and keep one more loop message
    // circulating after every navigation.
    if (IsWindowControl(pItem->iMsgCode) && pItem->uiMsgValue != WindowValue(pWndObj))
        return;
    switch (pItem->iMsgCode) {
    case GUIMSG_INIT_WINDOW:
        if (pWndObj->fnWndInit == nullptr)
            break;
        pWndObj->fnWndInit(pWndObj);
        Run.bInitialised = true;
        PostToWindow(Run, GUIMSG_PAINT_WINDOW);
        break;
    case GUIMSG_EXIT_WINDOW:
        if (pWndObj->fnWndExit == nullptr)
            break;
        pWndObj->fnWndExit(pWndObj);
        Run.bInitialised = false;
        PostMessage(GUIMSG_TYPE_SCHEDULER, GUIMSG_DESTROY_WINDOW, WindowValue(pWndObj), nullptr,
                    Run.pMsgObj);
        Run.iRun = 0;
        break;
    case GUIMSG_PAINT_WINDOW:
        if (pWndObj->fnWndPaint == nullptr)
            break;
        // The painted picture is finished, for whoever watches the screen,
        // only once the window is current: a touch that answers what it
        // shows reaches the window that shows it. No lock is held here:
        // Paint takes its windows' own locks before the drawing lock.
        plat_screen_drawing();
        pWndObj->fnWndPaint(pWndObj);
        if (void (*fnHook)(GUIWINDOW *) = fnAfterPaint.load())
            fnHook(pWndObj);
        pWndObj->Visible.iFocus = 1;
        SetCurrWindow(pWndObj);
        plat_screen_drawn();
        PostToWindow(Run, GUIMSG_LOOP_WINDOW);
        break;
    case GUIMSG_LOOP_WINDOW:
        if (pWndObj->fnWndLoop != nullptr && Run.iLoop == 1) {
            pWndObj->fnWndLoop(pWndObj);
            PostToWindow(Run, GUIMSG_LOOP_WINDOW);
        }
        break;
    case GUIMSG_ENABLE_LOOP:
        Run.iLoop = 1;
        PostToWindow(Run, GUIMSG_LOOP_WINDOW);
        break;
    case GUIMSG_DISABLE_LOOP:
        Run.iLoop = 0;
        break;
    default:
        ExecMessageProc(pItem, Run.pMsgObj);
        break;
    }
}

} // namespace

void *DefaultWindowThread(void *pThreadArg)
{
    WindowRun Run{static_cast<GUIWINDOW *>(pThreadArg), GetCurrMessage()};
    LockWindowThread();
    if (GetExitFlag() != 1)
        PostToWindow(Run, GUIMSG_INIT_WINDOW);
    while (Run.iRun == 1) {
        if (GetExitFlag() == 1) {
            if (Run.bInitialised)
                Run.pWndObj->fnWndExit(Run.pWndObj);
            break;
        }
        GUIMESSAGE_ITEM *pItem = TakeMessage(GUIMSG_TYPE_WINDOW, Run.pMsgObj);
        if (pItem == nullptr) {
            MsecSleep(20);
            continue;
        }
        HandleWindowMessage(Run, pItem);
        free(pItem);
    }
    UnlockWindowThread();
    return nullptr;
}
