// "insmod" of the two outside kernel modules the application loads at
// start-up: the download driver, whose device "/dev/fpga0" appears when it
// is loaded, and the keypad driver, whose device "/dev/keyb0" appears when
// it is loaded. Loading a module twice fails as insmod does.
#pragma once

#include "platform/sim/sim_platform.h"

#include <memory>
#include <mutex>
#include <string>

namespace simboard
{

class KernelModules
{
  public:
    static constexpr const char *kFpgaLoad = "mod_fpgaload";
    static constexpr const char *kKeyScan = "mod_keyscan";

    KernelModules(std::shared_ptr<simplat::Device> fpga_device,
                  std::shared_ptr<simplat::Device> keypad_device);
    ~KernelModules();
    KernelModules(const KernelModules &) = delete;
    KernelModules &operator=(const KernelModules &) = delete;

    bool loaded(const std::string &module) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace simboard
