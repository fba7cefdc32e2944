/*
 * Keeps one power state and one fault behind a mutex and serves them through a device: the test
 * side changes them with set and set_fault, and each read of an open file packs the current state
 * into two bytes. The object, the device and its open files share the state by shared pointer, so
 * a change shows at the next read without reopening.
 */
#include "sim/board/power_controller.h"

#include "sim/board/model_device.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace simboard
{

struct PowerController::State {
    mutable std::mutex mutex;
    PowerState power;
    Fault fault = Fault::None;

    Fault current_fault() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return fault;
    }
};

class PowerController::File : public simplat::OpenFile
{
  public:
    File(int fd, std::shared_ptr<State> state) : OpenFile(fd), state_(std::move(state)) {}

    ssize_t read(void *buf, size_t count) override
    {
        std::array<uint8_t, 2> record;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            // The fault is tested before the arguments, so a silent controller gives EIO even for
            // a short count or a null buffer.
            if (state_->fault == Fault::Silent)
                return Refuse(EIO);
            // The record is built under the lock, so both bytes come from the same state.
            record = Record(state_->power);
        }
        if (count < record.size())
            return Refuse(EINVAL);
        if (buf == nullptr)
            return Refuse(EFAULT);
        memcpy(buf, record.data(), record.size());
        return static_cast<ssize_t>(record.size());
    }
    ssize_t write(const void *, size_t) override { return Refuse(EINVAL); }
    off_t lseek(off_t, int) override { return Refuse(ESPIPE); }
    int ioctl(unsigned long, void *) override { return Refuse(ENOTTY); }

  private:
    std::shared_ptr<State> state_;
};

PowerController::PowerController()
    : state_(std::make_shared<State>()),
      device_(kPath, std::make_shared<ModelDevice<File, State>>(state_, [state = state_] {
                  // Asked at each open only; a file opened earlier does not test for Absent and
                  // goes on reading.
                  return state->current_fault() != Fault::Absent;
              }))
{
}

PowerController::~PowerController() = default;

std::array<uint8_t, 2> PowerController::Record(const PowerState &state)
{
    const auto bit = [](bool on, unsigned position) {
        return static_cast<uint8_t>((on ? 1u : 0u) << position);
    };
    // The default state gives 1 + 2 = 0x03; with the battery full and charger type 2 it is 1 + 2 +
    // 4 + 16 = 0x17.
    const uint8_t flags = bit(state.mains, 0) | bit(state.battery, 1) | bit(state.full, 2) |
                          static_cast<uint8_t>(state.charger_type << 3) | bit(state.power_down, 5);
    return {flags, state.level};
}

void PowerController::set(const PowerState &state)
{
    // A type of 4 shifted by three would be 32, which is the power-down bit. The check comes
    // before the assignment, so a refused state leaves the old one in force.
    if (state.charger_type > 3)
        throw std::invalid_argument("the charger type has two bits");
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->power = state;
}

PowerState PowerController::state() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->power;
}

void PowerController::set_fault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

} // namespace simboard
