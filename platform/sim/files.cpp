// File calls of the application: the instrument path is placed below the
// instrument root and the C library does the rest, once a read-only mount
// has had its say.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"

#include <cstring>
#include <unistd.h>

using simplat::detail::on_host_path;
using simplat::detail::refuse_change;

extern "C" {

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
    return on_host_path(path, -1, [](const char *p) { return unlink(p); });
}

int plat_mkdir(const char *path, mode_t mode)
{
    if (refuse_change(path))
        return -1;
    return on_host_path(path, -1, [mode](const char *p) { return mkdir(p, mode); });
}
}
