// The instrument root: the directory that holds the simulated instrument's
// file system, and the set-up and tear-down of the whole simulated seam.
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{

// The two strings are set and cleared together under the mutex: paths are built from `root`, while
// links are checked against `real_root`.
struct RootState {
    std::mutex mutex;
    std::string root;      // empty while no instrument is set up
    std::string real_root; // the same with every link resolved
};

RootState &state()
{
    static RootState s;
    return s;
}

// The slash in the prefix keeps neighbours out: with root "/tmp/a", "/tmp/a/x" is inside and
// "/tmp/ab" is not.
bool Inside(const std::filesystem::path &path, const std::string &real_root)
{
    const std::string text = path.lexically_normal().string();
    return text == real_root || text.rfind(real_root + "/", 0) == 0;
}

// Whether `host`, a path below the root, leads to a place inside the real
// root: no link on its way, dangling or not, points out of it.
bool StaysInRoot(const std::string &host, const std::string &real_root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path existing = host;
    // A file about to be created does not exist yet, so this climbs to the nearest part that does:
    // "/r/a/b/c" with only "/r/a" present is judged by "/r/a". symlink_status does not follow
    // links, so a dangling link counts as present and stops the climb.
    while (!fs::exists(fs::symlink_status(existing, error)) && existing.has_relative_path())
        existing = existing.parent_path();
    // A link at the end is read by hand, because canonical() fails when the target is missing. A
    // relative target counts from the link's own directory.
    if (fs::is_symlink(fs::symlink_status(existing, error))) {
        fs::path target = fs::read_symlink(existing, error);
        if (error)
            return false;
        if (target.is_relative())
            target = existing.parent_path() / target;
        const fs::path resolved = fs::weakly_canonical(target, error);
        return !error && Inside(resolved, real_root);
    }
    // No link at the end, but canonical() still resolves those in the directories above it.
    const fs::path resolved = fs::canonical(existing, error);
    return !error && Inside(resolved, real_root);
}

} // namespace

namespace simplat
{
namespace detail
{

// Works on the text alone and never looks at the host. "/a//b/./../c" becomes "/a/c": empty parts
// and "." are dropped and ".." removes "b". At the top ".." has no effect, so no path climbs above
// "/". A relative or empty path gives an empty string.
std::string canonical_path(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return std::string();
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string canonical;
    for (const auto &part : parts)
        canonical += "/" + part;
    return canonical.empty() ? "/" : canonical;
}

} // namespace detail

// Tears down first, so nothing of an earlier instrument remains and the clock's speed is not reset
// afterwards. The root is recorded only once its directory exists; if that cannot be created, no
// instrument is active.
void setup(const std::string &root, double speed)
{
    teardown();
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error)
        throw std::runtime_error("cannot create instrument root " + root + ": " + error.message());
    detail::clock_start(speed);
    RootState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Made absolute so that a later change of working directory does not move the root. Trailing
    // slashes go because host_path() appends a path that starts with one.
    s.root = std::filesystem::absolute(root).lexically_normal().string();
    while (s.root.size() > 1 && s.root.back() == '/')
        s.root.pop_back();
    s.real_root = std::filesystem::canonical(s.root).string();
}

// Also runs at the start of every setup(), so the resets must cope with nothing being set up. The
// root's mutex is taken only after they are done. The directory itself stays on the host.
void teardown()
{
    detail::devices_reset();
    detail::commands_reset();
    detail::read_only_reset();
    detail::storage_reset();
    detail::clock_start(1.0);
    RootState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root.clear();
    s.real_root.clear();
}

bool active()
{
    return !root().empty();
}

std::string root()
{
    RootState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.root;
}

// Three results: an empty string when refused, a relative path unchanged, or the root plus the
// canonical path. With root "/tmp/i", "/data/../etc/x" gives "/tmp/i/etc/x". Both roots are copied
// under the lock, so the link check runs without it.
std::string host_path(const std::string &instrument_path)
{
    std::string base;
    std::string real_root;
    {
        RootState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        base = s.root;
        real_root = s.real_root;
    }
    if (base.empty()) {
        fprintf(stderr, "fctbench-sim: no instrument set up; refusing path \"%s\"\n",
                instrument_path.c_str());
        return std::string();
    }
    const std::string canonical = detail::canonical_path(instrument_path);
    if (canonical.empty())
        return instrument_path; // relative paths stay relative to the working directory
    const std::string host = canonical == "/" ? base : base + canonical;
    // The instrument's files are the user's: nothing the application does
    // reaches a file outside the root through a link.
    if (!StaysInRoot(host, real_root)) {
        fprintf(stderr, "fctbench-sim: refusing \"%s\": %s is a link out of the instrument root\n",
                instrument_path.c_str(), host.c_str());
        return std::string();
    }
    return host;
}

bool stays_in_root(const std::string &host)
{
    RootState &s = state();
    std::string real_root;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        real_root = s.real_root;
    }
    // With an empty root the prefix in Inside() would be just "/", which every absolute path
    // matches.
    return !real_root.empty() && StaysInRoot(host, real_root);
}

ScopedInstrument::ScopedInstrument(double speed)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fctbench-root-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary instrument root");
    root_ = name.data();
    setup(root_, speed);
}

// Devices are closed before the directory goes. Errors in removing it are dropped, since a
// destructor must not throw.
ScopedInstrument::~ScopedInstrument()
{
    teardown();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

} // namespace simplat
