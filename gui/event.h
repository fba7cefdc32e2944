// The event queue between the input readers and the event thread, the
// hit-test that finds the receiving component of the current window, and
// the mapping of events to window messages.
#pragma once

#include "gui/list.h"
#include "gui/thread.h"

enum {
    GUIEVENT_TYPE_INPUT = 1,
};

enum {
    GUIEVENT_KEY_DOWN = 1,
    GUIEVENT_KEY_UP = 2,
    GUIEVENT_TOUCH_DOWN = 3,
    GUIEVENT_TOUCH_UP = 4,
    GUIEVENT_KNOB_CLOCK = 5,
    GUIEVENT_KNOB_ANTI = 6,
    GUIEVENT_TOUCH_MOVE = 7,
    GUIEVENT_TOUCH_PINCH = 8, // two contacts; the value is their distance
};

struct GUIEVENT_ITEM {
    unsigned int uiEventType;
    unsigned int uiEventCode;
    unsigned int uiEventValue;
};

struct GUIEVENT {
    GUILIST *pEventQueue;
    THREADFUNC fnEventThread;
    GUIMUTEX Mutex; // held by every caller of the queue operations
};

GUIEVENT *CreateEvent(int iQueueLimit, THREADFUNC fnEventThread);
int DestroyEvent(GUIEVENT **ppEventObj);
GUIEVENT *GetCurrEvent();
int SetCurrEvent(GUIEVENT *pEventObj);

int WriteEventQueue(GUIEVENT_ITEM *pEventItem, GUIEVENT *pEventObj);
GUIEVENT_ITEM *ReadEventQueue(GUIEVENT *pEventObj);
int ClearEventQueue(GUIEVENT *pEventObj);

// Allocates an input event and appends it under the object's mutex; the
// event is freed again when refused. 0, -2 allocation failure, or -3 when
// the queue refused it.
int PostEvent(unsigned int uiEventCode, unsigned int uiEventValue, GUIEVENT *pEventObj);

// A look at every touch before the hit-test, for what the program shows
// over every window: a filter that returns true takes the touch (NULL:
// none). Runs in the event thread.
void SetTouchFilter(bool (*fnFilter)(unsigned int uiEventCode, unsigned int x, unsigned int y));

void *MatchEventObject(GUIEVENT_ITEM *pEventItem);
// The layer of the component the event would reach, -1 when none would.
int MatchEventLayer(GUIEVENT_ITEM *pEventItem);
// Posts the queued events as messages until the queue is empty (-1) or a
// step fails (-2 to -5); -1 also for a NULL object.
int EventPacketFunc(GUIEVENT *pEventObj);
void *EventPacketThread(void *pThreadArg);
