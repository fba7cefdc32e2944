/*
 * Feeds the application's input readers through pipes and keeps account of the bytes still unread.
 * Sending adds the size to the owed work and then writes; reading through an opened file, or
 * draining, pays it back. The touch panel builds frames of event records with rising time stamps,
 * and the keypad sends single words; both end in the same send routine. Owing and paying must stay
 * balanced, since the instrument's clock depends on the account.
 */
#include "sim/input/input_devices.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace siminput
{
namespace
{

// The application's descriptor on the device: what it reads is paid.
class InputFile : public simplat::OpenFile
{
  public:
    InputFile(int fd, simplat::OwedWork &work) : OpenFile(fd), work_(work) {}

    ssize_t read(void *buf, size_t count) override
    {
        // Only bytes really delivered are paid; an error or end of file leaves the account as it
        // is.
        const ssize_t got = OpenFile::read(buf, count);
        if (got > 0)
            work_.Pay(static_cast<uint64_t>(got));
        return got;
    }

    simplat::OwedWork *owed_input() override { return &work_; }

  private:
    simplat::OwedWork &work_;
};

} // namespace

PipeDevice::PipeDevice(simplat::OwedWork &work, const simplat::ClockPage &page)
    : work_(work), page_(&page)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the pipe of a simulated input device");
    read_end_ = ends[0];
    write_end_ = ends[1];
}

// Such a device has no write end and no clock page, so it serves for opening and draining, and
// `Send` must not be called on it.
PipeDevice::PipeDevice(int read_end, simplat::OwedWork &work) : read_end_(read_end), work_(work) {}

PipeDevice::~PipeDevice()
{
    close(read_end_);
    if (write_end_ >= 0)
        close(write_end_);
}

void PipeDevice::Drain()
{
    // The pipe's write end may stay open, so a blocking read would hang once the pipe is empty.
    // The flag is shared with the duplicates that `open` hands out, hence the old flags are put
    // back afterwards.
    const int flags = fcntl(read_end_, F_GETFL);
    fcntl(read_end_, F_SETFL, flags | O_NONBLOCK);
    char bytes[256];
    ssize_t got;
    // Discarded bytes are paid as well, or the clock would go on waiting for a reader to fetch
    // them.
    while ((got = read(read_end_, bytes, sizeof(bytes))) > 0)
        work_.Pay(static_cast<uint64_t>(got));
    fcntl(read_end_, F_SETFL, flags);
}

std::shared_ptr<simplat::OpenFile> PipeDevice::open(int)
{
    // The duplicate lets the application close its file without closing the device's end. All
    // openings share one pipe, so a byte read through one is gone for the others.
    const int fd = fcntl(read_end_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_shared<InputFile>(fd, work_);
}

void PipeDevice::Send(const void *data, size_t size)
{
    // Owed before the write, because a reader may fetch and pay for the bytes as soon as they are
    // in the pipe.
    work_.Owe(size, page_->InstrumentTimeUs());
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A write may take just part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = write(write_end_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot write to a simulated input device");
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

input_event TouchPanel::Record(uint16_t type, uint16_t code, int32_t value)
{
    input_event record = {};
    record.type = type;
    record.code = code;
    record.value = value;
    return record;
}

// All records of a frame carry the same stamp. An `at_us` of 0 means now, so time 0 itself cannot
// be asked for.
void TouchPanel::SendRecords(std::vector<input_event> records, uint64_t at_us)
{
    if (at_us == 0) {
        struct timeval now;
        plat_gettimeofday(&now);
        at_us = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
    }
    // A stamp that does not advance is moved just past the last one: after 5000, a frame given
    // 5000 or 4000 is sent as 5001.
    if (at_us <= last_stamp_us_)
        at_us = last_stamp_us_ + 1;
    last_stamp_us_ = at_us;
    for (auto &record : records) {
        record.input_event_sec = static_cast<decltype(record.input_event_sec)>(at_us / 1000000u);
        record.input_event_usec = static_cast<decltype(record.input_event_usec)>(at_us % 1000000u);
    }
    Send(records.data(), records.size() * sizeof(input_event));
}

void TouchPanel::Press(unsigned x, unsigned y, uint64_t at_us)
{
    SendRecords({Record(EV_ABS, ABS_MT_POSITION_X, static_cast<int32_t>(x)),
                 Record(EV_ABS, ABS_MT_POSITION_Y, static_cast<int32_t>(y)),
                 Record(EV_SYN, SYN_MT_REPORT, 0), Record(EV_KEY, BTN_TOUCH, 1),
                 Record(EV_SYN, SYN_REPORT, 0)},
                at_us);
}

// No BTN_TOUCH here, as the contact is already down from `Press`.
void TouchPanel::Move(unsigned x, unsigned y, uint64_t at_us)
{
    SendRecords({Record(EV_ABS, ABS_MT_POSITION_X, static_cast<int32_t>(x)),
                 Record(EV_ABS, ABS_MT_POSITION_Y, static_cast<int32_t>(y)),
                 Record(EV_SYN, SYN_MT_REPORT, 0), Record(EV_SYN, SYN_REPORT, 0)},
                at_us);
}

void TouchPanel::Release(uint64_t at_us)
{
    // A SYN_MT_REPORT with no position before it reports that no contact is left.
    SendRecords({Record(EV_SYN, SYN_MT_REPORT, 0), Record(EV_KEY, BTN_TOUCH, 0),
                 Record(EV_SYN, SYN_REPORT, 0)},
                at_us);
}

void TouchPanel::TwoFingers(unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint64_t at_us)
{
    // The SYN_MT_REPORT after each position pair separates the contacts; without the first, the
    // second pair would overwrite it.
    SendRecords({Record(EV_ABS, ABS_MT_POSITION_X, static_cast<int32_t>(x0)),
                 Record(EV_ABS, ABS_MT_POSITION_Y, static_cast<int32_t>(y0)),
                 Record(EV_SYN, SYN_MT_REPORT, 0),
                 Record(EV_ABS, ABS_MT_POSITION_X, static_cast<int32_t>(x1)),
                 Record(EV_ABS, ABS_MT_POSITION_Y, static_cast<int32_t>(y1)),
                 Record(EV_SYN, SYN_MT_REPORT, 0), Record(EV_SYN, SYN_REPORT, 0)},
                at_us);
}

void Keypad::SendWord(uint32_t word)
{
    // The word goes out as four bytes in the host's byte order.
    Send(&word, sizeof word);
}

void Keypad::KeyDown(unsigned key)
{
    SendWord(KeyDownWord(key));
}

void Keypad::KeyUp(unsigned key)
{
    SendWord(KeyUpWord(key));
}

void Keypad::Knob(bool clockwise, unsigned steps)
{
    // Every step is a word of its own; 0 steps send nothing.
    for (unsigned i = 0; i < steps; i++)
        SendWord(KnobWord(clockwise));
}

} // namespace siminput
