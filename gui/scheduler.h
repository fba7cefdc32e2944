// The exit flag, the window-thread lock, the window scheduler thread and
// the thread every window runs in.
//
// Shutdown: SetExitFlag(1) makes the scheduler leave its loop and the
// running window thread run its window's Exit and end. The scheduler then
// joins every window thread it started, destroys every window record it
// still knows of (started, called but never started, or left in place
// because it was current) and ends; joining the scheduler thread is the
// end of the windowing. Messages of the window type still queued are the
// message object's owner's to clear.
#pragma once

#include "gui/message.h"
#include "gui/window.h"

int InitExitFlag();
int GetExitFlag();
int SetExitFlag(int iFlag);

int InitThreadLock();
int LockWindowThread();
int UnlockWindowThread();

// Argument: the GUIMESSAGE*.
void *WindowSchedulerThread(void *pThreadArg);
// A window called after the scheduler has shut down (the exit flag came
// between its creation and its call) is never run and would never be
// destroyed: once the scheduler thread has been joined, this destroys
// the records such calls left in the message object.
void DestroyWindowsCalledTooLate(GUIMESSAGE *pMsgObj);
// What the schedulers of this process have cleaned up so far: window
// threads joined, window records destroyed, and passes over the exited
// windows (each destroys those that are no longer current). The counts
// only grow; they show a test or the console that a clean-up has run.
struct GUISCHEDULER_TALLY {
    unsigned long ulThreadsJoined;
    unsigned long ulRecordsFreed;
    unsigned long ulSweeps;
};
GUISCHEDULER_TALLY GetSchedulerTally();

// Argument: the GUIWINDOW*. Uses the current message object.
void *DefaultWindowThread(void *pThreadArg);

// Called in the window's thread right after each Paint, for what the
// program draws over every window (NULL: nothing).
void SetAfterPaintHook(void (*fnHook)(GUIWINDOW *pWndObj));
