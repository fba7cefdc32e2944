// mod_lightio as the driver fuzzers drive it: the module built against the
// kernel shim, its bus models and a plain register window, in a simulated
// instrument whose clock only counts, so that the bus waits of an input
// pass at once.
#pragma once

#include "sim/hw/bus_lines_model.h"
#include "sim/kernel/optic_module.h"

#include <memory>

class FuzzModule
{
  public:
    FuzzModule();
    simkernel::Module &module() { return *module_; }
    struct bus_lines *lines() { return module_->lines(); }
    uint8_t *eeprom() { return module_->lines()->eeprom.mem; }
    // At the end of an input that loaded or unloaded the module: drops the
    // kernel shim's record of registrations and mappings (kept for the
    // tests), so that memory stays flat and the input frees all it took;
    // libFuzzer otherwise looks for a leak after every such input.
    void forget_resource_calls();

  private:
    std::unique_ptr<simkernel::Module> module_;
};

// The process's one module (a module's state is that of one kernel).
FuzzModule &TheFuzzModule();
