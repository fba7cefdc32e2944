/*
 * Passes thread and mutex calls straight to POSIX, with default attributes throughout, and builds
 * a millisecond sleep on a select that watches nothing.
 */
#include "gui/thread.h"

#include "platform/platform.h"

int ThreadCreate(GUITHREAD *pThread, THREADFUNC fnEntry, void *pArg)
{
    return pthread_create(pThread, nullptr, fnEntry, pArg);
}

int ThreadJoin(GUITHREAD Thread, void **ppReturn)
{
    return pthread_join(Thread, ppReturn);
}

void ThreadExit(void *pReturn)
{
    pthread_exit(pReturn);
}

int InitMutex(GUIMUTEX *pMutex)
{
    return pthread_mutex_init(pMutex, nullptr);
}
int MutexLock(GUIMUTEX *pMutex)
{
    return pthread_mutex_lock(pMutex);
}
int MutexUnlock(GUIMUTEX *pMutex)
{
    return pthread_mutex_unlock(pMutex);
}
int MutexTrylock(GUIMUTEX *pMutex)
{
    return pthread_mutex_trylock(pMutex);
}

int MsecSleep(unsigned long ulMsec)
{
    struct timeval timeout;
    // Split in two because tv_usec has to stay below one million: 2500 ms becomes 2 s and 500000
    // us.
    timeout.tv_sec = static_cast<time_t>(ulMsec / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((ulMsec % 1000) * 1000);
    return plat_select(0, nullptr, nullptr, nullptr, &timeout);
}
