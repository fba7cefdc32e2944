/*
 * Plays the FPGA's download device as a small state machine: the length request opens a download,
 * writes gather bytes, and the configure request compares their count with the announced one
 * before it marks the register window configured. FpgaDownload and its open files share one State
 * under one mutex, so a download and a fault hold across descriptors, and the State lives as long
 * as one of them holds it.
 */
#include "sim/board/fpga_download.h"

#include "sim/board/model_device.h"
#include "sim/hw/fpga_window.h"

namespace simboard
{

namespace
{

constexpr unsigned long kSetLength = 0x40046600u;
constexpr unsigned long kConfigure = 0x00006601u;

} // namespace

struct FpgaDownload::State {
    std::mutex mutex;
    // Not owned: it must stay alive as long as the State, which an open file can hold longer than
    // FpgaDownload does.
    fpga_window *window;
    WindowChange change_window;
    Fault fault = Fault::None;
    bool length_announced = false;
    uint32_t announced = 0;
    std::vector<uint8_t> received;
    std::vector<uint8_t> configured;
    unsigned configure_count = 0;
};

class FpgaDownload::File : public simplat::OpenFile
{
  public:
    File(int fd, std::shared_ptr<State> state) : OpenFile(fd), state_(std::move(state)) {}

    ssize_t read(void *, size_t) override { return Refuse(EINVAL); }
    off_t lseek(off_t, int) override { return Refuse(ESPIPE); }

    ssize_t write(const void *buf, size_t count) override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->length_announced)
            return Refuse(EINVAL);
        if (state_->fault == Fault::WriteError)
            return Refuse(EIO);
        const auto *bytes = static_cast<const uint8_t *>(buf);
        // Bytes beyond the announced length are taken too, and only configure judges the count:
        // 101 bytes after a length of 100 are stored here and refused there.
        state_->received.insert(state_->received.end(), bytes, bytes + count);
        return static_cast<ssize_t>(count);
    }

    int ioctl(unsigned long request, void *arg) override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (request == kSetLength)
            return set_length(static_cast<const uint32_t *>(arg));
        if (request == kConfigure)
            return configure();
        return Refuse(ENOTTY);
    }

  private:
    // Called with the State's mutex held, so change_window must not call back into this device, or
    // it would deadlock.
    void Configured(int configured)
    {
        state_->change_window([&] { fpga_window_set_configured(state_->window, configured); });
    }

    // Caller holds the mutex.
    int set_length(const uint32_t *length)
    {
        if (length == nullptr)
            return Refuse(EFAULT);
        if (*length > kLargestBitstream)
            return Refuse(EINVAL);
        // A refused length returns before this and leaves the running configuration as it was.
        // From here on the FPGA is unconfigured until a configure succeeds.
        Configured(0);
        state_->length_announced = true;
        state_->announced = *length;
        state_->received.clear();
        return 0;
    }

    // Caller holds the mutex.
    int configure()
    {
        const bool complete = state_->length_announced && !state_->received.empty() &&
                              state_->received.size() == state_->announced;
        // Cleared on success and failure alike, so further writes and configures get EINVAL until
        // a new length request.
        state_->length_announced = false;
        if (!complete)
            return Refuse(EINVAL);
        if (state_->fault == Fault::ConfigureError)
            return Refuse(EIO);
        state_->configured = std::move(state_->received);
        // A moved-from vector may hold anything valid, so it is emptied explicitly.
        state_->received.clear();
        state_->configure_count++;
        Configured(1);
        return 0;
    }

    std::shared_ptr<State> state_;
};

FpgaDownload::FpgaDownload(fpga_window *window, WindowChange change_window)
    : state_(std::make_shared<State>())
{
    state_->window = window;
    state_->change_window = std::move(change_window);
}

std::shared_ptr<simplat::Device> FpgaDownload::device()
{
    return std::make_shared<ModelDevice<File, State>>(state_);
}

void FpgaDownload::set_fault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

std::vector<uint8_t> FpgaDownload::configured_bitstream() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->configured;
}

unsigned FpgaDownload::configure_count() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->configure_count;
}

} // namespace simboard
