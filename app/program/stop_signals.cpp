/*
 * SIGTERM and SIGINT are blocked and taken by one thread in sigwait, which turns them into the
 * exit flag that FctbenchMain polls. Ending goes through the same wait: g_Leaving tells the
 * watcher that its wake-up is no stop request.
 */
#include "app/program/stop_signals.h"

#include "gui/scheduler.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace
{

pthread_t g_Watcher;
bool g_Watching = false;
std::atomic<bool> g_Leaving{false};

sigset_t StopSignals()
{
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    return Signals;
}

void *WaitForStopSignals(void *)
{
    const sigset_t Signals = StopSignals();
    for (;;) {
        int iSignal = 0;
        if (sigwait(&Signals, &iSignal) != 0 || g_Leaving)
            return nullptr;
        SetExitFlag(1);
    }
}

} // namespace

int WatchStopSignals()
{
    sigset_t Signals = StopSignals();
    sigset_t Previous;
    // A new thread inherits this mask, so blocking comes before pthread_create.
    pthread_sigmask(SIG_BLOCK, &Signals, &Previous);
    g_Leaving = false;
    if (pthread_create(&g_Watcher, nullptr, WaitForStopSignals, nullptr) != 0) {
        pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
        return -1;
    }
    g_Watching = true;
    return 0;
}

void StopWatchingSignals()
{
    if (!g_Watching)
        return;
    // Set before the kill, or the watcher would take this SIGTERM for a real one and set the exit
    // flag.
    g_Leaving = true;
    pthread_kill(g_Watcher, SIGTERM);
    pthread_join(g_Watcher, nullptr);
    g_Watching = false;
}
