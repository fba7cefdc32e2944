/*
 * Turns chosen signals into one lasting flag: CatchStopSignals installs the handler, the handler
 * sets the flag, and callers poll StopRequested.
 */
#include "sim/cli/stop_signal.h"

#include <atomic>
#include <csignal>

namespace simcli
{
namespace
{

std::atomic<bool> g_stop_requested{false};

void OnStopSignal(int)
{
    g_stop_requested = true;
}

} // namespace

void CatchStopSignals(std::initializer_list<int> signals)
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // System calls that can be restarted carry on after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : signals)
        sigaction(signal, &action, nullptr);
}

bool StopRequested()
{
    return g_stop_requested;
}

} // namespace simcli
