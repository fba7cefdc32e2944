// How the instrument's program is told to stop: SIGTERM (the system's
// shutdown) or SIGINT (Ctrl-C on the service console) set the exit flag,
// and the program then ends as it always does, every thread joined. A
// signal handler may not take the flag's lock, so the signals are blocked
// and a thread of their own waits for them.
#pragma once

// Blocks SIGTERM and SIGINT in the calling thread, so in every thread it
// starts from now on, and starts the thread that waits for them: call it
// before any other thread exists. 0, or -1 when the thread cannot start
// (the signals then keep their default action).
int WatchStopSignals();

// Ends and joins the waiting thread; the flag is left as it is.
void StopWatchingSignals();
