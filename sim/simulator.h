// fctbench-sim as the test engineer runs it: the instrument root made
// ready, the instrument process switched on behind the front panel, then
// the window or the headless run with its script, and a clean shutdown.
#pragma once

#include "sim/cli/options.h"

#include <string>
#include <vector>

namespace simulator
{

// `arguments` are the command line's options, handed on to the instrument
// process. The exit status: 0 when the run ended as asked and every
// expectation of the script held; 1 for a failed expectation, an
// instrument that could not start or ended badly; 2 for a script that
// does not parse.
int RunSimulator(const simcli::Options &options, const std::vector<std::string> &arguments);

} // namespace simulator
