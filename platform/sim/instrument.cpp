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

struct RootState {
    std::mutex mutex;
    std::string root; // empty while no instrument is set up
};

RootState &state()
{
    static RootState s;
    return s;
}

} // namespace

namespace simplat
{
namespace detail
{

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
    s.root = std::filesystem::absolute(root).lexically_normal().string();
    while (s.root.size() > 1 && s.root.back() == '/')
        s.root.pop_back();
}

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

std::string host_path(const std::string &instrument_path)
{
    const std::string base = root();
    if (base.empty()) {
        fprintf(stderr, "fctbench-sim: no instrument set up; refusing path \"%s\"\n",
                instrument_path.c_str());
        return std::string();
    }
    const std::string canonical = detail::canonical_path(instrument_path);
    if (canonical.empty())
        return instrument_path; // relative paths stay relative to the working directory
    return canonical == "/" ? base : base + canonical;
}

ScopedInstrument::ScopedInstrument(double speed)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fctbench-root-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary instrument root");
    root_ = name.data();
    setup(root_, speed);
}

ScopedInstrument::~ScopedInstrument()
{
    teardown();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

} // namespace simplat
