/*
 * Carries input from the threads that post it to the component it concerns. PostEvent allocates an
 * event and queues it under the event object's mutex. EventPacketThread drains that queue through
 * EventPacketFunc, which offers touches to the filter, finds the receiver in the current window
 * and queues a message naming it. Key and knob events go by focus, touches by position. An event
 * or message that leaves its queue, or is refused by it, belongs to the code holding it, which
 * must free it.
 */
#include "gui/event.h"

#include "gui/resource.h"
#include "gui/message.h"
#include "gui/scheduler.h"
#include "gui/window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

CurrentResource<GUIEVENT> g_CurrEvent;
std::atomic<bool (*)(unsigned int, unsigned int, unsigned int)> g_TouchFilter{nullptr};

// The message code an event becomes, or 0 when no component takes it.
int MessageCodeOf(unsigned int uiEventCode)
{
    switch (uiEventCode) {
    case GUIEVENT_KEY_DOWN:
        return GUIMSG_KEY_DOWN;
    case GUIEVENT_KEY_UP:
        return GUIMSG_KEY_UP;
    case GUIEVENT_TOUCH_DOWN:
        return GUIMSG_COMP_DOWN;
    case GUIEVENT_TOUCH_UP:
        return GUIMSG_COMP_UP;
    case GUIEVENT_KNOB_CLOCK:
        return GUIMSG_KNOB_CLOCK;
    case GUIEVENT_KNOB_ANTI:
        return GUIMSG_KNOB_ANTI;
    // Moves and pinches end here; they are neither focus nor point events, so no receiver is found
    // for them and no message is sent.
    default:
        return 0;
    }
}

bool IsFocusEvent(unsigned int uiEventCode)
{
    return uiEventCode == GUIEVENT_KEY_DOWN || uiEventCode == GUIEVENT_KEY_UP ||
           uiEventCode == GUIEVENT_KNOB_CLOCK || uiEventCode == GUIEVENT_KNOB_ANTI;
}

bool IsPointEvent(unsigned int uiEventCode)
{
    return uiEventCode == GUIEVENT_TOUCH_DOWN || uiEventCode == GUIEVENT_TOUCH_UP;
}

bool Contains(const GUIRECTANGLE &Area, unsigned int x, unsigned int y)
{
    return Area.Start.x <= x && x <= Area.End.x && Area.Start.y <= y && y <= Area.End.y;
}

// Equal rectangles count as inside each other, so in ChooseReceiver the later of two candidates
// with the same layer and area wins.
bool Inside(const GUIRECTANGLE &Inner, const GUIRECTANGLE &Outer)
{
    return Inner.Start.x >= Outer.Start.x && Inner.Start.y >= Outer.Start.y &&
           Inner.End.x <= Outer.End.x && Inner.End.y <= Outer.End.y;
}

// The receiver among the window's components, walking the list in order.
void *ChooseReceiver(GUILIST *pComps, const GUIEVENT_ITEM &Event)
{
    const bool bFocus = IsFocusEvent(Event.uiEventCode);
    // x sits in bits 16 to 27 and y in bits 0 to 11: 0x01400078 is x 320, y 120. For key and knob
    // events these numbers go unused.
    const unsigned int x = (Event.uiEventValue >> 16) & 0xFFF;
    const unsigned int y = Event.uiEventValue & 0xFFF;
    GUICOMPONENT *pChoice = nullptr;
    GUILIST_ITEM *pItem = pComps->pHead;
    for (int i = 0; i < pComps->iCount; i++, pItem = pItem->pNext) {
        // The cast from link to GUIOBJ holds only while the link is at the very start of that
        // struct.
        auto *pComp = static_cast<GUICOMPONENT *>(reinterpret_cast<GUIOBJ *>(pItem)->pObj);
        const GUIVISIBLE &Visible = pComp->Visible;
        const bool bCandidate =
            Visible.iEnable != 0 && (bFocus ? Visible.iFocus != 0 : Contains(Visible.Area, x, y));
        if (!bCandidate)
            continue;
        // A higher layer wins. On equal layers a component nested in the current choice replaces
        // it, so a button within a panel gets the touch in either list order; where two merely
        // overlap, the first in the list stays.
        if (pChoice == nullptr || Visible.iLayer > pChoice->Visible.iLayer ||
            (Visible.iLayer == pChoice->Visible.iLayer &&
             Inside(Visible.Area, pChoice->Visible.Area)))
            pChoice = pComp;
    }
    return pChoice;
}

} // namespace

GUIEVENT *CreateEvent(int iQueueLimit, THREADFUNC fnEventThread)
{
    if (fnEventThread == nullptr || iQueueLimit < 0)
        return nullptr;
    auto *pEventObj = static_cast<GUIEVENT *>(malloc(sizeof(GUIEVENT)));
    if (pEventObj == nullptr)
        return nullptr;
    pEventObj->pEventQueue = CreateList(iQueueLimit);
    pEventObj->fnEventThread = fnEventThread;
    // One branch undoes either failure, since free accepts a NULL queue. The thread function is
    // only stored; nothing here starts it.
    if (pEventObj->pEventQueue == nullptr || InitMutex(&pEventObj->Mutex) != 0) {
        free(pEventObj->pEventQueue);
        free(pEventObj);
        return nullptr;
    }
    return pEventObj;
}

// Destroys the object even when it returns -3, which only reports that events were pending.
// Emptiness is read before the items are freed, or that report would be lost. The mutex is not
// taken, so no other thread may still be using the object.
int DestroyEvent(GUIEVENT **ppEventObj)
{
    if (ppEventObj == nullptr)
        return -1;
    GUIEVENT *pEventObj = *ppEventObj;
    if (pEventObj == nullptr)
        return -2;
    // Events still queued are freed with the object rather than leaked.
    const int iResult = ListEmpty(pEventObj->pEventQueue) ? 0 : -3;
    ListFreeObjects(pEventObj->pEventQueue);
    DestroyList(pEventObj->pEventQueue);
    pthread_mutex_destroy(&pEventObj->Mutex);
    free(pEventObj);
    *ppEventObj = nullptr;
    return iResult;
}

GUIEVENT *GetCurrEvent()
{
    return g_CurrEvent.Get();
}

int SetCurrEvent(GUIEVENT *pEventObj)
{
    return g_CurrEvent.Set(pEventObj);
}

// Takes no lock; the caller holds the object's mutex, as PostEvent does. After a nonzero result
// the event is still the caller's to free.
int WriteEventQueue(GUIEVENT_ITEM *pEventItem, GUIEVENT *pEventObj)
{
    if (pEventItem == nullptr || pEventObj == nullptr)
        return -1;
    return ListAddObject(pEventItem, pEventObj->pEventQueue, -3, -4);
}

GUIEVENT_ITEM *ReadEventQueue(GUIEVENT *pEventObj)
{
    if (pEventObj == nullptr || pEventObj->pEventQueue == nullptr)
        return nullptr;
    return static_cast<GUIEVENT_ITEM *>(ListTakeFirstObject(pEventObj->pEventQueue));
}

int ClearEventQueue(GUIEVENT *pEventObj)
{
    if (pEventObj == nullptr)
        return -1;
    if (pEventObj->pEventQueue == nullptr)
        return -2;
    return ListFreeObjects(pEventObj->pEventQueue);
}

int PostEvent(unsigned int uiEventCode, unsigned int uiEventValue, GUIEVENT *pEventObj)
{
    auto *pEvent = static_cast<GUIEVENT_ITEM *>(malloc(sizeof(GUIEVENT_ITEM)));
    if (pEvent == nullptr)
        return -2;
    *pEvent = GUIEVENT_ITEM{GUIEVENT_TYPE_INPUT, uiEventCode, uiEventValue};
    // Starts as a failure so that a NULL object takes the same path as a queue that refuses: the
    // event is freed and -3 returned.
    int iErr = -1;
    if (pEventObj != nullptr) {
        MutexLock(&pEventObj->Mutex);
        iErr = WriteEventQueue(pEvent, pEventObj);
        MutexUnlock(&pEventObj->Mutex);
    }
    if (iErr != 0) {
        free(pEvent);
        return -3;
    }
    return 0;
}

void SetTouchFilter(bool (*fnFilter)(unsigned int uiEventCode, unsigned int x, unsigned int y))
{
    g_TouchFilter.store(fnFilter);
}

namespace
{

// The receiver, chosen while the current window holds its components;
// `*piLayer` (when given) gets its layer meanwhile, -1 for none: once the
// lock is let go, the window's exit may free the component.
void *MatchUnderWindowLock(GUIEVENT_ITEM *pEventItem, int *piLayer)
{
    // Taken before the window's own mutex and let go after it; code that needs both must keep this
    // order, or two threads could block each other. UnlockCurrWindow runs on every path, even when
    // there is no window.
    GUIWINDOW *pWndObj = HoldCurrWindow();
    GUICOMPONENT *pReceiver = nullptr;
    if (pWndObj != nullptr && pEventItem != nullptr && pWndObj->pWndComps != nullptr &&
        (IsFocusEvent(pEventItem->uiEventCode) || IsPointEvent(pEventItem->uiEventCode))) {
        MutexLock(&pWndObj->Mutex);
        pReceiver = static_cast<GUICOMPONENT *>(ChooseReceiver(pWndObj->pWndComps, *pEventItem));
        if (piLayer != nullptr && pReceiver != nullptr)
            *piLayer = pReceiver->Visible.iLayer;
        MutexUnlock(&pWndObj->Mutex);
    }
    UnlockCurrWindow();
    return pReceiver;
}

} // namespace

void *MatchEventObject(GUIEVENT_ITEM *pEventItem)
{
    return MatchUnderWindowLock(pEventItem, nullptr);
}

int MatchEventLayer(GUIEVENT_ITEM *pEventItem)
{
    int iLayer = -1;
    MatchUnderWindowLock(pEventItem, &iLayer);
    return iLayer;
}

int EventPacketFunc(GUIEVENT *pEventObj)
{
    if (pEventObj == nullptr)
        return -1;
    for (;;) {
        // The mutex covers only the removal, so posting threads are not held up by the filter, the
        // hit-test or the message queue.
        MutexLock(&pEventObj->Mutex);
        GUIEVENT_ITEM *pEvent = ReadEventQueue(pEventObj);
        MutexUnlock(&pEventObj->Mutex);
        if (pEvent == nullptr)
            return -1;
        // Loaded once per event, so the pointer tested is the pointer called even if
        // SetTouchFilter swaps it meanwhile.
        const auto fnFilter = g_TouchFilter.load();
        if (fnFilter != nullptr &&
            (IsPointEvent(pEvent->uiEventCode) || pEvent->uiEventCode == GUIEVENT_TOUCH_MOVE) &&
            fnFilter(pEvent->uiEventCode, (pEvent->uiEventValue >> 16) & 0xFFF,
                     pEvent->uiEventValue & 0xFFF)) {
            free(pEvent);
            continue;
        }
        auto *pMsg = static_cast<GUIMESSAGE_ITEM *>(malloc(sizeof(GUIMESSAGE_ITEM)));
        if (pMsg == nullptr) {
            free(pEvent);
            return -2;
        }
        *pMsg = GUIMESSAGE_ITEM{GUIMSG_TYPE_WINDOW, MessageCodeOf(pEvent->uiEventCode),
                                pEvent->uiEventValue, 0, MatchEventObject(pEvent)};
        free(pEvent);
        // With no receiver the pass stops here; the event is already gone, and those behind it
        // wait for the next call.
        if (pMsg->pRecvObj == nullptr) {
            free(pMsg);
            return -3;
        }
        GUIMESSAGE *pMsgObj = GetCurrMessage();
        if (pMsgObj == nullptr) {
            free(pMsg);
            return -4;
        }
        MutexLock(&pMsgObj->Mutex);
        const int iErr = WriteMessageQueue(pMsg, pMsgObj);
        MutexUnlock(&pMsgObj->Mutex);
        if (iErr != 0) {
            free(pMsg);
            return -5;
        }
    }
}

void *EventPacketThread(void *pThreadArg)
{
    auto *pEventObj = static_cast<GUIEVENT *>(pThreadArg);
    if (pEventObj == nullptr) {
        puts("EventPacketThread: no event object, thread ends");
        return nullptr;
    }
    MsecSleep(100);
    while (GetExitFlag() != 1) {
        // The result is ignored: a failed step has already dropped its event, so the next pass
        // goes on with the one after it. The exit flag is read only between passes, so ending can
        // take the pass under way plus the 50 ms sleep.
        EventPacketFunc(pEventObj);
        MsecSleep(50);
    }
    return nullptr;
}
