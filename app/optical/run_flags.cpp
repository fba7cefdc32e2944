/*
 * Holds both run flags, set at start, and clears them together.
 */
#include "app/optical/run_flags.h"

std::atomic<int> iStopThreadFlag{1};
std::atomic<int> iAPDAdjStopFlag{1};

void StopOpticalProcedures()
{
    iStopThreadFlag = 0;
    iAPDAdjStopFlag = 0;
}
