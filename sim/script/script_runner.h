// Runs a scenario script on the instrument: its input through the front
// panel's devices, its checks on the screen's pixels with the scenario
// harness's text oracle, its faults, temperatures and power cuts through
// the instrument link.
#pragma once

#include "sim/panel/front_panel.h"
#include "sim/panel/instrument_link.h"
#include "sim/script/script.h"

#include <functional>
#include <string>

namespace simscript
{

struct RunContext {
    simpanel::FrontPanel &panel;
    simpanel::InstrumentLink &link;
    double speed;
    std::string shots; // directory of the screenshots
    // Says why the run must stop now (Ctrl-C, the time limit, the window
    // closed, the instrument gone), or returns false to go on.
    std::function<bool(std::string &why)> interrupted;
};

enum class Outcome {
    Held,   // every step done and every expectation held
    Quit,   // a quit line was reached, every expectation held before it
    Failed, // a step failed: reported on stderr with a screenshot
};

Outcome RunScript(const Script &script, RunContext &context);

} // namespace simscript
