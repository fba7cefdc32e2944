// File calls of the application: the instrument path is placed below the
// instrument root and the C library does the rest, once a read-only mount
// has had its say.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"

#include <cstring>
#include <sys/random.h>
#include <unistd.h>

using simplat::detail::on_host_path;
using simplat::detail::refuse_change;

extern "C" {

// "r" and "rb" leave the file alone; "w", "a" and any mode with '+', such as "r+", may change it
// and are refused on a read-only mount before the host file is touched.
FILE *plat_fopen(const char *path, const char *mode)
{
    const bool changes = mode != nullptr && strpbrk(mode, "wa+") != nullptr;
    if (changes && refuse_change(path))
        return nullptr;
    return on_host_path<FILE *>(path, nullptr, [mode](const char *p) { return fopen(p, mode); });
}

DIR *plat_opendir(const char *path)
{
    return on_host_path<DIR *>(path, nullptr, [](const char *p) { return opendir(p); });
}

int plat_stat(const char *path, struct stat *st)
{
    return on_host_path(path, -1, [st](const char *p) { return stat(p, st); });
}

// The host's permissions know nothing of the simulated mounts, so a question about writing asks
// them first; reading, executing and existence go straight to the host.
int plat_access(const char *path, int mode)
{
    if ((mode & W_OK) != 0 && refuse_change(path))
        return -1;
    return on_host_path(path, -1, [mode](const char *p) { return access(p, mode); });
}

int plat_unlink(const char *path)
{
    if (refuse_change(path))
        return -1;
    return on_host_path(path, -1, [](const char *p) { return simplat::detail::storage_unlink(p); });
}

int plat_mkdir(const char *path, mode_t mode)
{
    if (refuse_change(path))
        return -1;
    return on_host_path(path, -1, [path, mode](const char *p) {
        return simplat::detail::storage_mkdir(path, p, mode);
    });
}

// With flags 0 this waits until the kernel's pool is ready, and a large request may return fewer
// bytes than asked.
ssize_t plat_getrandom(void *buf, size_t count)
{
    return getrandom(buf, count, 0);
}

// A rename removes one name and makes another, so both ends must lie on writable mounts.
int plat_rename(const char *old_path, const char *new_path)
{
    if (refuse_change(old_path) || refuse_change(new_path))
        return -1;
    const std::string old_host = on_host_path<std::string>(
        old_path, std::string(), [](const char *p) { return std::string(p); });
    const std::string new_host = on_host_path<std::string>(
        new_path, std::string(), [](const char *p) { return std::string(p); });
    // An empty string means the path was given no host path; nothing is renamed unless both ends
    // have one.
    if (old_host.empty() || new_host.empty())
        return -1;
    return simplat::detail::storage_rename(old_host, new_host);
}
}
