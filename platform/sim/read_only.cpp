// Read-only mounts of the instrument's file system (a write-protected card
// or stick): the seam refuses every change below them with EROFS before the
// host ever sees the call.
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <mutex>
#include <set>

namespace
{

struct ReadOnlyMounts {
    std::mutex mutex;
    std::set<std::string> paths; // canonical instrument paths
};

ReadOnlyMounts &mounts()
{
    static ReadOnlyMounts m;
    return m;
}

bool lies_below(const std::string &path, const std::string &mount)
{
    if (mount == "/")
        return true;
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

} // namespace

namespace simplat
{

void set_read_only(const std::string &instrument_path, bool read_only)
{
    const std::string canonical = detail::canonical_path(instrument_path);
    if (canonical.empty())
        return;
    ReadOnlyMounts &m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (read_only)
        m.paths.insert(canonical);
    else
        m.paths.erase(canonical);
}

namespace detail
{

void read_only_reset()
{
    ReadOnlyMounts &m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.paths.clear();
}

bool refuse_change(const char *path)
{
    if (path == nullptr)
        return false;
    const std::string canonical = canonical_path(path);
    ReadOnlyMounts &m = mounts();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (const std::string &mount : m.paths) {
        if (lies_below(canonical, mount)) {
            errno = EROFS;
            return true;
        }
    }
    return false;
}

} // namespace detail
} // namespace simplat
