// The power-management controller (a P89LPC933 on the main board) behind
// "/dev/p89lpc933_0". Every read returns its two-byte status record as it
// stands at that moment: byte 0 holds the state bits (bit 0 mains adapter
// present, bit 1 battery present, bit 2 battery full, bits 3 and 4 the
// charger type, bit 5 power-down requested), byte 1 the battery level.
// A read of fewer than two bytes is refused with EINVAL; there is no file
// position, so each read starts again at byte 0.
//
// Faults a test can set: the controller missing (the device cannot be
// opened) and a controller that does not answer its driver (reads fail
// with EIO).
#pragma once

#include "sim/board/model_device.h"

#include <array>
#include <cstdint>
#include <memory>

namespace simboard
{

struct PowerState {
    bool mains = true;
    bool battery = true;
    bool full = false;
    uint8_t charger_type = 0; // 0 to 3
    bool power_down = false;
    uint8_t level = 95;
};

class PowerController
{
  public:
    static constexpr const char *kPath = "/dev/p89lpc933_0";

    enum class Fault {
        None,
        Absent,
        Silent,
    };

    // Registers kPath; needs an instrument set up. Starts on a bench supply
    // with a charged battery of the first charger type.
    PowerController();
    ~PowerController();
    PowerController(const PowerController &) = delete;
    PowerController &operator=(const PowerController &) = delete;

    // Throws std::invalid_argument for a charger type above 3.
    void set(const PowerState &state);
    PowerState state() const;
    void set_fault(Fault fault);

    // The record a read returns for `state`.
    static std::array<uint8_t, 2> Record(const PowerState &state);

  private:
    struct State;
    class File;
    std::shared_ptr<State> state_;
    DeviceRegistration device_;
};

} // namespace simboard
