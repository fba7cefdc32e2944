// The touch screen: Linux input_event records from the panel's input
// device, turned into press, release, move and two-finger events.
#pragma once

#include "gui/thread.h"

struct GUITOUCH {
    int iDevFd;
    int iDevType;
    unsigned int uiHorRes; // not used
    unsigned int uiVerRes; // not used
    unsigned int uiCursX;  // last reported contact position
    unsigned int uiCursY;
    THREADFUNC fnTouchThread;
    GUIMUTEX Mutex; // held by the reader for each read-and-post step
};

// A new touch object starts with no press held and no contact seen.
GUITOUCH *CreateTouch(const char *strDevName, int iDevType, THREADFUNC fnTouchThread);
int DestroyTouch(GUITOUCH **ppTouchObj);
GUITOUCH *GetCurrTouch();
int SetCurrTouch(GUITOUCH *pTouchObj);

// Reads records until one event is posted on the current event object: 0,
// -1 no touch object, -2 allocation failure, -3 a record of a kind it does
// not accept, -4 the queue refused the event, -5 the exit flag was set
// while waiting for records.
int CustomTouchFunc(GUITOUCH *pTouchObj);
void *DefaultTouchThread(void *pThreadArg);
