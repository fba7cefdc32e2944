/*
 * Emulates a Linux I2C bus device over a set of simulated targets. An open file turns read, write
 * and the combined request into i2c_msg lists, and the shared Bus runs each list as one transfer:
 * a start, an address and the data for each message, then a single stop. The slave address belongs
 * to the open file, while the targets and the transfer mutex belong to the Bus.
 */
#include "sim/board/i2c_adapter.h"

#include "platform/platform.h"
#include "sim/board/model_device.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace simboard
{

namespace
{

constexpr size_t kLongestMessage = 8192;
constexpr uint64_t kClocksPerByte = 9; // eight data bits and the acknowledge

} // namespace

struct I2cAdapter::Bus {
    Bus(std::vector<std::shared_ptr<I2cTarget>> on_bus, std::function<void(unsigned long)> request)
        : targets(std::move(on_bus)), board_request(std::move(request))
    {
    }

    std::mutex mutex; // one transfer on the wire at a time
    const std::vector<std::shared_ptr<I2cTarget>> targets;
    const std::function<void(unsigned long)> board_request;

    // Runs the messages as one transfer: the count of messages, or -1 with
    // errno when a device did not acknowledge.
    int transfer(struct i2c_msg *msgs, size_t count)
    {
        // Held through the sleeps too, so another file's transfer waits for the whole simulated
        // wire time.
        std::lock_guard<std::mutex> lock(mutex);
        plat_sleep_us(kRequestUs);
        int result = static_cast<int>(count);
        // result carries the message count along and becomes -1 at the first failure, which ends
        // the loop: if the first of 2 messages fails, the second is not sent.
        for (size_t i = 0; i < count && result >= 0; i++)
            result = message(msgs[i], result);
        plat_sleep_us(kClockUs);
        // The stop reaches every target after a failure too, so none is left in the middle of a
        // transfer.
        for (auto &target : targets)
            target->stop();
        return result;
    }

  private:
    // One message after a start; `result` when it went through.
    int message(struct i2c_msg &msg, int result)
    {
        const bool reading = (msg.flags & I2C_M_RD) != 0;
        // One clock for the start and nine for the address byte, spent even when no device
        // answers.
        plat_sleep_us(kClockUs * (1 + kClocksPerByte));
        for (auto &target : targets)
            target->start();
        // The 7-bit address moves up one bit and bit 0 marks a read: 0x50 becomes 0xA0 for a write
        // and 0xA1 for a read.
        const auto address = static_cast<uint8_t>((msg.addr << 1) | (reading ? 1 : 0));
        I2cTarget *selected = nullptr;
        // Goes on after a match so that every target sees the address byte; if two answer, the
        // first in the list gets the data.
        for (auto &target : targets) {
            if (target->address(address) && selected == nullptr)
                selected = target.get();
        }
        if (selected == nullptr)
            return Refuse(ENXIO);
        plat_sleep_us(kClockUs * kClocksPerByte * msg.len);
        // A byte refused midway ends the message with EIO, though the bytes before it have already
        // reached the target.
        for (size_t i = 0; i < msg.len; i++) {
            if (reading)
                msg.buf[i] = selected->read();
            else if (!selected->write(msg.buf[i]))
                return Refuse(EIO);
        }
        return result;
    }
};

class I2cAdapter::File : public simplat::OpenFile
{
  public:
    File(int fd, std::shared_ptr<Bus> bus) : OpenFile(fd), bus_(std::move(bus)) {}

    ssize_t read(void *buf, size_t count) override { return plain(buf, count, I2C_M_RD); }
    ssize_t write(const void *buf, size_t count) override
    {
        // i2c_msg has one non-const buffer pointer for both directions; without I2C_M_RD the
        // buffer is only read.
        return plain(const_cast<void *>(buf), count, 0);
    }
    off_t lseek(off_t, int) override { return Refuse(ESPIPE); }

    int ioctl(unsigned long request, void *arg) override
    {
        // For the address and board requests the argument is the value itself, not a pointer.
        const auto value = reinterpret_cast<uintptr_t>(arg);
        switch (request) {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE:
            if (value > 0x7f)
                return Refuse(EINVAL);
            slave_ = static_cast<uint16_t>(value);
            return 0;
        case I2C_RDWR:
            return combined(static_cast<struct i2c_rdwr_ioctl_data *>(arg));
        case kBoardRequest:
            // Called without the Bus mutex, so it can run during another file's transfer.
            if (bus_->board_request)
                bus_->board_request(value);
            return 0;
        default:
            return Refuse(ENOTTY);
        }
    }

  private:
    int combined(struct i2c_rdwr_ioctl_data *data)
    {
        if (data == nullptr)
            return Refuse(EFAULT);
        if (data->msgs == nullptr || data->nmsgs == 0 || data->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
            return Refuse(EINVAL);
        // Checks all messages before the first is sent, so a bad one leaves the bus untouched.
        for (uint32_t i = 0; i < data->nmsgs; i++) {
            if (data->msgs[i].len > kLongestMessage)
                return Refuse(EINVAL);
            if (data->msgs[i].len > 0 && data->msgs[i].buf == nullptr)
                return Refuse(EFAULT);
        }
        return bus_->transfer(data->msgs, data->nmsgs);
    }

    ssize_t plain(void *buf, size_t count, uint16_t flags)
    {
        // Shortens where the combined request refuses: a read of 10000 bytes returns 8192. The
        // limit also keeps the count within the message's 16-bit length.
        if (count > kLongestMessage)
            count = kLongestMessage;
        if (count > 0 && buf == nullptr)
            return Refuse(EFAULT);
        struct i2c_msg msg = {slave_, flags, static_cast<uint16_t>(count),
                              static_cast<uint8_t *>(buf)};
        // transfer counts messages, but read and write must return bytes.
        return bus_->transfer(&msg, 1) < 0 ? -1 : static_cast<ssize_t>(count);
    }

    std::shared_ptr<Bus> bus_;
    uint16_t slave_ = 0;
};

I2cAdapter::I2cAdapter(std::vector<std::shared_ptr<I2cTarget>> targets,
                       std::function<void(unsigned long argument)> board_request)
    : bus_(std::make_shared<Bus>(std::move(targets), std::move(board_request))),
      device_(kPath, std::make_shared<ModelDevice<File, Bus>>(bus_))
{
}

I2cAdapter::~I2cAdapter() = default;

} // namespace simboard
