// The FPGA register window as the driver maps it, with one lock around
// every register access, so that the simulator can change the devices on
// the module's buses (a fault, a power cut) between two bus operations and
// never in the middle of one.
#pragma once

#include "sim/hw/fpga_window.h"

#include <functional>
#include <mutex>

namespace simstation
{

class BusGuard
{
  public:
    explicit BusGuard(fpga_window &window) : window_(window) {}
    BusGuard(const BusGuard &) = delete;
    BusGuard &operator=(const BusGuard &) = delete;

    // The accesses the driver's ioremap makes, with this guard as context.
    static const struct sim_iomem_ops kOps;

    // Runs `change` with no register access in progress or starting.
    void Hold(const std::function<void()> &change);

  private:
    static uint16_t Read16(void *ctx, unsigned long offset);
    static void Write16(void *ctx, unsigned long offset, uint16_t value);

    fpga_window &window_;
    std::mutex mutex_;
};

} // namespace simstation
