/*
 * Makes two insmod command lines work in the simulator: the first run of each adds that module's
 * device, and a repeat fails with status 1 and leaves the devices alone. Both handlers share one
 * mutex-guarded set of loaded names with the object, which is also what loaded() looks in.
 */
#include "sim/board/kernel_modules.h"

#include <cstdio>
#include <set>

namespace simboard
{

namespace
{

std::string ModulePath(const std::string &module)
{
    return "/lib/modules/2.6.30/" + module + ".ko";
}
std::string InsmodCommand(const std::string &module)
{
    return "insmod " + ModulePath(module);
}

} // namespace

struct KernelModules::State {
    mutable std::mutex mutex;
    std::set<std::string> loaded;
};

KernelModules::KernelModules(std::shared_ptr<simplat::Device> fpga_device,
                             std::shared_ptr<simplat::Device> keypad_device)
    : state_(std::make_shared<State>())
{
    // The handlers capture this shared pointer rather than the object itself, so the state lives
    // for as long as a handler does.
    std::shared_ptr<State> state = state_;
    // Returns false, as insmod does, when the module is in already.
    auto load = [state](const std::string &module) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The second member of insert's result is false when the name was already there, so test
        // and entry are one step under the lock.
        if (!state->loaded.insert(module).second) {
            fprintf(stderr, "insmod: can't insert '%s': File exists\n", ModulePath(module).c_str());
            return false;
        }
        return true;
    };
    simplat::add_command(InsmodCommand(kFpgaLoad),
                         [load, fpga_device](const std::string &, std::string &) {
                             if (!load(kFpgaLoad))
                                 return 1;
                             simplat::add_device("/dev/fpga0", fpga_device);
                             return 0;
                         });
    simplat::add_command(InsmodCommand(kKeyScan),
                         [load, keypad_device](const std::string &, std::string &) {
                             if (!load(kKeyScan))
                                 return 1;
                             simplat::add_device("/dev/keyb0", keypad_device);
                             return 0;
                         });
}

KernelModules::~KernelModules()
{
    // The commands go before the devices, so that a late insmod cannot add a device again after
    // its removal. Both devices are removed whether or not their module was loaded.
    simplat::remove_command(InsmodCommand(kFpgaLoad));
    simplat::remove_command(InsmodCommand(kKeyScan));
    simplat::remove_device("/dev/fpga0");
    simplat::remove_device("/dev/keyb0");
}

bool KernelModules::loaded(const std::string &module) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->loaded.count(module) != 0;
}

} // namespace simboard
