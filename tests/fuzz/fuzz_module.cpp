#include "tests/fuzz/fuzz_module.h"

#include "platform/sim/sim_platform.h"
#include "sim/kernel/sim_kernel.h"

FuzzModule::FuzzModule()
{
    simplat::set_counting_clock();
    simkernel::Options options;
    options.use_instrument_files = false;
    module_ = std::make_unique<simkernel::Module>(options);
    simkernel::set_log_capture(false);
}

void FuzzModule::forget_resource_calls()
{
    simkernel::clear_resource_calls();
}

FuzzModule &TheFuzzModule()
{
    // The instrument's files go when the process ends. The module stays
    // loaded to the end: unloading it from an exit handler would reach
    // kernel services that are already gone.
    static simplat::ScopedInstrument instrument;
    static FuzzModule *module = new FuzzModule;
    return *module;
}
