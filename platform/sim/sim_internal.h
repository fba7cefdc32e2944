// Pieces of the simulated seam that only the seam itself uses.
#pragma once

#include <cerrno>
#include <string>
#include <sys/types.h>

#include "platform/sim/sim_platform.h"

namespace simplat::detail
{

void clock_start(double speed);
void devices_reset();
void commands_reset();
void read_only_reset();
void storage_reset();

// The storage's side of the file calls (storage.cpp): each does the call on
// the host path and notes what a power cut could still take back.
int storage_open(const char *path, const std::string &host, int flags, mode_t mode);
// False when `fd` is not a file of the storage.
bool storage_close(int fd);
bool storage_write(int fd, const void *buf, size_t count, ssize_t &written);
bool storage_ftruncate(int fd, off_t length, int &result);
int storage_fsync(int fd);
int storage_rename(const std::string &old_host, const std::string &new_host);
int storage_unlink(const std::string &host);
int storage_mkdir(const char *path, const std::string &host, mode_t mode);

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
