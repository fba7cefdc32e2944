#include "sim/instrument/mapped_device.h"

#include <fcntl.h>

namespace siminstrument
{

std::shared_ptr<simplat::OpenFile> MappedDevice::open(int flags)
{
    // Never the simulator's controlling terminal, never inherited by a
    // child, whatever the application asked for.
    const int fd = ::open(host_path_.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<simplat::OpenFile>(fd);
}

} // namespace siminstrument
