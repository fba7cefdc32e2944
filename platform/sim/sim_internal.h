// Pieces of the simulated seam that only the seam itself uses.
#pragma once

#include <cerrno>
#include <string>

#include "platform/sim/sim_platform.h"

namespace simplat::detail
{

void clock_start(double speed);
void devices_reset();
void commands_reset();
void read_only_reset();

// The input records the device file open as `fd` delivers, or nullptr.
OwedWork *owed_input(int fd);

// True, with errno EROFS, when `path` lies on a read-only mount: the caller
// has established that its call would change the file system there.
bool refuse_change(const char *path);

// The instrument path in canonical form ("/dev/x/../y" -> "/dev/y"), or
// empty for a relative path.
std::string canonical_path(const std::string &path);

// Calls `call` with the host path of an instrument path, or fails with
// `refused` and errno set when there is no path or no instrument.
template <typename Result, typename Call>
Result on_host_path(const char *path, Result refused, Call call)
{
    if (path == nullptr) {
        errno = EFAULT;
        return refused;
    }
    const std::string host = host_path(path);
    if (host.empty()) {
        errno = EACCES;
        return refused;
    }
    return call(host.c_str());
}

} // namespace simplat::detail
