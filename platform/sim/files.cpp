// File calls of the application: the instrument path is placed below the
// instrument root and the C library does the rest.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"

#include <unistd.h>

using simplat::detail::on_host_path;

extern "C" {

FILE *plat_fopen(const char *path, const char *mode)
{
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
    return on_host_path(path, -1, [mode](const char *p) { return access(p, mode); });
}

int plat_unlink(const char *path)
{
    return on_host_path(path, -1, [](const char *p) { return unlink(p); });
}

int plat_mkdir(const char *path, mode_t mode)
{
    return on_host_path(path, -1, [mode](const char *p) { return mkdir(p, mode); });
}
}
