// The main board's I2C controller as user space reaches it through i2c-dev,
// "/dev/i2c-1". A request runs whole transfers on the bus the way the
// controller does: a start, the address byte, the data bytes, a repeated
// start before each further message, a stop at the end. The devices on the
// bus see it byte by byte and answer with their acknowledges; an address
// nobody acknowledges ends the transfer with ENXIO and a refused data byte
// with EIO, as the kernel's adapters report them, so the request fails.
//
// Time passes as on the wire: the bus runs at 100 kHz (9 clocks a byte),
// and each request first costs the kernel's path from the system call to
// the controller and back on the instrument's 400 MHz ARM9.
//
// Requests: I2C_SLAVE and I2C_SLAVE_FORCE (the address plain read and write
// use), I2C_RDWR (up to 42 messages of up to 8192 bytes), read and write
// (one message to that address), and the bus driver's own request 0x0709,
// whose argument goes to the board (it drives the EEPROM's write-protect
// line there).
#pragma once

#include "sim/board/model_device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace simboard
{

// A device on the bus, driven byte by byte.
class I2cTarget
{
  public:
    virtual ~I2cTarget() = default;
    // A start or repeated start.
    virtual void start() = 0;
    // The address byte (7-bit address, direction bit); true to acknowledge.
    virtual bool address(uint8_t byte) = 0;
    // A byte written to the selected device; true to acknowledge.
    virtual bool write(uint8_t byte) = 0;
    // The next byte the selected device sends.
    virtual uint8_t read() = 0;
    virtual void stop() = 0;
};

class I2cAdapter
{
  public:
    static constexpr const char *kPath = "/dev/i2c-1";
    static constexpr unsigned long kBoardRequest = 0x0709;
    // One clock at 100 kHz, in simulated microseconds.
    static constexpr uint64_t kClockUs = 10;
    // The kernel's path for one request.
    static constexpr uint64_t kRequestUs = 200;

    // Registers kPath with `targets` on the bus; `board_request` receives
    // the argument of each request 0x0709.
    I2cAdapter(std::vector<std::shared_ptr<I2cTarget>> targets,
               std::function<void(unsigned long argument)> board_request);
    ~I2cAdapter();
    I2cAdapter(const I2cAdapter &) = delete;
    I2cAdapter &operator=(const I2cAdapter &) = delete;

  private:
    struct Bus;
    class File;
    std::shared_ptr<Bus> bus_;
    DeviceRegistration device_;
};

} // namespace simboard
