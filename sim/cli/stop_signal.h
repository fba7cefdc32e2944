// Stopping fctbench-sim by signal: the handler only records the request,
// and the program's loops look at it and shut down cleanly.
#pragma once

#include <initializer_list>

namespace simcli
{

// From now on each of `signals` (SIGINT, SIGTERM) asks the program to stop.
void CatchStopSignals(std::initializer_list<int> signals);
bool StopRequested();

} // namespace simcli
