// Thin wrappers over POSIX threads and mutexes, and the millisecond sleep.
// Each returns the POSIX result unchanged.
#pragma once

#include <pthread.h>

typedef pthread_mutex_t GUIMUTEX;
typedef pthread_t GUITHREAD;
typedef void *(*THREADFUNC)(void *);

int ThreadCreate(GUITHREAD *pThread, THREADFUNC fnEntry, void *pArg);
int ThreadJoin(GUITHREAD Thread, void **ppReturn);
void ThreadExit(void *pReturn);

int InitMutex(GUIMUTEX *pMutex);
int MutexLock(GUIMUTEX *pMutex);
int MutexUnlock(GUIMUTEX *pMutex);
int MutexTrylock(GUIMUTEX *pMutex);

// Waits by a select() with no descriptors; a signal ends the wait early and
// select's result is returned.
int MsecSleep(unsigned long ulMsec);
