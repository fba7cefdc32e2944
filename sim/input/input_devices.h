// The simulated input devices: the touch panel's "/dev/event2" and the
// keypad module's "/dev/keyb0". Each is a pipe carrying exactly the records
// the real device delivers, so the application's readers run unchanged.
#pragma once

#include "platform/sim/sim_platform.h"

#include <linux/input.h>

#include <cstdint>
#include <vector>

namespace siminput
{

// A device whose data arrive through a pipe that the simulator writes. The
// bytes written and read are counted as `work` on the instrument's clock
// page: while the application's reader waits in select for records
// written, the instrument's time stands at their writing.
class PipeDevice : public simplat::Device
{
  public:
    // Both ends here; `page` tells the time the records are written at.
    PipeDevice(simplat::OwedWork &work, const simplat::ClockPage &page);
    // The reading side of a pipe that another process writes (taken over).
    PipeDevice(int read_end, simplat::OwedWork &work);
    ~PipeDevice() override;
    std::shared_ptr<simplat::OpenFile> open(int flags) override;

    int read_end() const { return read_end_; }
    // Discards what was written and not yet read, as a device losing power
    // loses its buffer.
    void Drain();

  protected:
    void Send(const void *data, size_t size);

  private:
    int read_end_;
    int write_end_ = -1;
    simplat::OwedWork &work_;
    const simplat::ClockPage *page_ = nullptr;
};

// A multi-touch panel reporting the way the instrument's panel does
// (anonymous contacts: positions, SYN_MT_REPORT per contact, BTN_TOUCH,
// SYN_REPORT). The records have the host's struct input_event layout; the
// instrument's 32-bit kernel delivers the same fields in 16 bytes.
class TouchPanel : public PipeDevice
{
  public:
    explicit TouchPanel(simplat::ClockPage &page = simplat::clock_page())
        : PipeDevice(page.touch, page)
    {
    }
    // Time stamps are taken from the simulated clock unless one is given;
    // they always increase.
    void Press(unsigned x, unsigned y, uint64_t at_us = 0);
    void Move(unsigned x, unsigned y, uint64_t at_us = 0);
    void Release(uint64_t at_us = 0);
    void TwoFingers(unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint64_t at_us = 0);
    // Any records, stamped as one frame.
    void SendRecords(std::vector<input_event> records, uint64_t at_us = 0);

    static input_event Record(uint16_t type, uint16_t code, int32_t value);

  private:
    uint64_t last_stamp_us_ = 0;
};

// The keypad module's device: one 32-bit word per key or knob event.
class Keypad : public PipeDevice
{
  public:
    explicit Keypad(simplat::ClockPage &page = simplat::clock_page())
        : PipeDevice(page.keypad, page)
    {
    }
    void KeyDown(unsigned key);
    void KeyUp(unsigned key);
    void Knob(bool clockwise, unsigned steps = 1);
    void SendWord(uint32_t word);

    static uint32_t KeyDownWord(unsigned key) { return 0x00010000u | (key & 0xFFu); }
    static uint32_t KeyUpWord(unsigned key) { return 0x00010100u | (key & 0xFFu); }
    static uint32_t KnobWord(bool clockwise) { return clockwise ? 0x00000001u : 0x01000001u; }
};

} // namespace siminput
