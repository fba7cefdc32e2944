// The run flags through which a window stops the long procedures it
// started: 1 run, 0 stop. The window sets them from its own thread while
// a worker polls them, so they are atomic; a change is seen at the next
// check.
#pragma once

#include <atomic>

// Tunings (OPM adjust window) and the optical path check (optical check
// window, which never clears it).
extern std::atomic<int> iStopThreadFlag;
// The APD calibration (APD adjust window).
extern std::atomic<int> iAPDAdjStopFlag;

// Stops every procedure at its next check: at program end, a tuning or
// path check that its window's thread waits for would otherwise hold that
// thread, and with it the shutdown, until it ended by itself (with the
// fixture unplugged, hours of read time-outs).
void StopOpticalProcedures();
