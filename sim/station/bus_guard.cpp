#include "sim/station/bus_guard.h"

namespace simstation
{

const struct sim_iomem_ops BusGuard::kOps = {BusGuard::Read16, BusGuard::Write16};

uint16_t BusGuard::Read16(void *ctx, unsigned long offset)
{
    auto *guard = static_cast<BusGuard *>(ctx);
    std::lock_guard<std::mutex> lock(guard->mutex_);
    return fpga_window_read16(&guard->window_, offset);
}

void BusGuard::Write16(void *ctx, unsigned long offset, uint16_t value)
{
    auto *guard = static_cast<BusGuard *>(ctx);
    std::lock_guard<std::mutex> lock(guard->mutex_);
    fpga_window_write16(&guard->window_, offset, value);
}

void BusGuard::Hold(const std::function<void()> &change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    change();
}

} // namespace simstation
