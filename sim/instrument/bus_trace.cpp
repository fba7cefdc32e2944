#include "sim/instrument/bus_trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace siminstrument
{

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
    station_.bus_guard().Hold([this] { bus_lines_stop_recording(&station_.module_bus()); });
    close(fd_);
}

void BusTrace::Emit(void *ctx, const char *text, unsigned length)
{
    auto *trace = static_cast<BusTrace *>(ctx);
    while (length > 0) {
        const ssize_t count = write(trace->fd_, text, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // a full disk ends the trace, not the instrument
        text += count;
        length -= static_cast<unsigned>(count);
    }
}

std::string TraceFileOfPowerOn(const std::string &path, unsigned power_on)
{
    if (power_on == 0)
        return path;
    const std::filesystem::path file(path);
    std::filesystem::path renamed = file;
    renamed.replace_filename(file.stem().string() + "-" + std::to_string(power_on) +
                             file.extension().string());
    return renamed.string();
}

} // namespace siminstrument
