/*
 * Streams the bus recorder's text to a file through a buffer. The recorder calls back with small
 * pieces, which gather in `pending_` and are written out once a block is full; the destructor
 * stops the recording and writes the rest. Attaching, detaching and the final write happen under
 * the station's bus guard.
 */
#include "sim/instrument/bus_trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace siminstrument
{
namespace
{

constexpr size_t kBlockBytes = 64 * 1024;

} // namespace

BusTrace::BusTrace(simstation::Station &station, const std::string &path) : station_(station)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error("cannot write the bus trace " + path + ": " + strerror(errno));
    station_.bus_guard().Hold(
        [this] { bus_lines_record(&station_.module_bus(), VCD_TICK_SIMULATED_US, Emit, this); });
}

BusTrace::~BusTrace()
{
    // Recording stops before the last flush, so no callback can add text after it or reach a
    // destroyed object.
    station_.bus_guard().Hold([this] {
        bus_lines_stop_recording(&station_.module_bus());
        Flush();
    });
    close(fd_);
}

void BusTrace::Emit(void *ctx, const char *text, unsigned length)
{
    auto *trace = static_cast<BusTrace *>(ctx);
    trace->pending_.append(text, length);
    if (trace->pending_.size() >= kBlockBytes)
        trace->Flush();
}

void BusTrace::Flush()
{
    size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t count = write(fd_, pending_.data() + done, pending_.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // a full disk ends the trace, not the instrument
        done += static_cast<size_t>(count);
    }
    // Text that could not be written is dropped too, which keeps the buffer from growing on a full
    // disk.
    pending_.clear();
}

std::string TraceFileOfPowerOn(const std::string &path, unsigned power_on)
{
    if (power_on == 0)
        return path;
    const std::filesystem::path file(path);
    std::filesystem::path renamed = file;
    // Only the file name changes, the directory stays: "out/bus.vcd" at power-on 2 becomes
    // "out/bus-2.vcd".
    renamed.replace_filename(file.stem().string() + "-" + std::to_string(power_on) +
                             file.extension().string());
    return renamed.string();
}

} // namespace siminstrument
