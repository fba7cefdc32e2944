#include "sim/cli/start_checks.h"

#include "platform/sim/sim_platform.h"
#include "sim/board/bitstreams.h"
#include "sim/board/board_eeprom.h"
#include "sim/hw/at24c512.h"
#include "sim/kernel/optic_module.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace simcli
{
namespace
{

namespace fs = std::filesystem;

// The directory a file or folder will be made in: the nearest one of its
// ancestors that exists.
fs::path NearestExisting(const fs::path &path)
{
    std::error_code error;
    fs::path existing = fs::absolute(path, error);
    while (!fs::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    return existing;
}

// Whether files can be made in `directory` (or, while it is missing, in
// the nearest ancestor it will be made in); `why` says why not. The test
// is a file made and removed: permissions alone say nothing to root.
bool CanMakeFilesIn(const fs::path &directory, std::string &why)
{
    const fs::path existing = NearestExisting(directory);
    std::error_code error;
    if (!fs::is_directory(existing, error)) {
        why = existing.string() + " is not a directory";
        return false;
    }
    const std::string probe =
        (existing / (".fctbench-sim-check-" + std::to_string(getpid()))).string();
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = existing.string() + ": " + strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool Inside(const fs::path &path, const fs::path &directory)
{
    std::error_code error;
    const std::string inner = fs::weakly_canonical(fs::absolute(path, error), error).string();
    const std::string outer = fs::weakly_canonical(fs::absolute(directory, error), error).string();
    return inner == outer || inner.rfind(outer + "/", 0) == 0;
}

int CheckTrace(const Options &options, std::string &error)
{
    const fs::path trace = options.trace_bus;
    if (Inside(trace, options.root)) {
        error = "--trace-bus " + options.trace_bus +
                ": inside the instrument root, whose files are the instrument's";
        return 2;
    }
    std::error_code failure;
    if (fs::is_directory(trace, failure)) {
        error = "--trace-bus " + options.trace_bus + ": a directory, not a trace file";
        return 1;
    }
    const fs::path folder = trace.has_parent_path() ? trace.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, failure)) {
        error = "--trace-bus " + options.trace_bus + ": no directory " + folder.string();
        return 1;
    }
    std::string why;
    if (!CanMakeFilesIn(folder, why)) {
        error = "--trace-bus " + options.trace_bus + ": cannot write there: " + why;
        return 1;
    }
    return 0;
}

// A mapped device answers from the start, or the run is refused: found
// only at the first connect, a typo costs a whole scenario.
int CheckMaps(const Options &options, std::string &error)
{
    for (const DeviceMapping &mapping : options.maps) {
        const int flags = mapping.device == "/dev/ttyS0" ? O_RDWR | O_NOCTTY : O_RDONLY;
        const int fd = open(mapping.host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = "--map " + mapping.device + "=" + mapping.host_path + ": cannot open " +
                    mapping.host_path + ": " + strerror(errno);
            return 1;
        }
        close(fd);
    }
    return 0;
}

// One of the instrument's own files: missing (it is made), or whole.
int CheckImage(const std::string &instrument_path, off_t size, std::string &error)
{
    const std::string host = simplat::host_path(instrument_path);
    struct stat st;
    if (host.empty() || (lstat(host.c_str(), &st) != 0 && errno == ENOENT))
        return 0; // a link out of the root is named by the walk
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = host + ": cannot be read: " + strerror(errno);
        return 1;
    }
    const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
    close(fd);
    if (!whole) {
        error = host + ": not the instrument's file of " + std::to_string(size) +
                " bytes; refused and left as it is";
        return 1;
    }
    return 0;
}

} // namespace

int CheckOutputs(const Options &options, std::string &error)
{
    if (!options.trace_bus.empty())
        if (const int status = CheckTrace(options, error))
            return status;
    std::string why;
    if (!options.script.empty() && !CanMakeFilesIn(options.shots, why)) {
        error = "--shots " + options.shots + ": cannot write screenshots there: " + why;
        return 1;
    }
    return CheckMaps(options, error);
}

int CheckInstrumentFiles(std::string &error)
{
    const fs::path root = simplat::root();
    std::error_code failure;
    for (auto entry = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, failure);
         !failure && entry != fs::recursive_directory_iterator(); entry.increment(failure)) {
        if (entry->is_symlink(failure) && !simplat::stays_in_root(entry->path().string())) {
            error = entry->path().string() + ": a link out of the instrument root; refused";
            return 1;
        }
    }
    if (failure) {
        error = "cannot read the instrument root " + root.string() + ": " + failure.message();
        return 1;
    }
    for (const char *image : {simkernel::kEepromFile, simboard::BoardEeprom::kFile})
        if (CheckImage(image, AT24C512_SIZE, error) != 0)
            return 1;
    for (const simboard::BitstreamFile &file : simboard::bitstream_files())
        if (CheckImage(file.path, static_cast<off_t>(file.size), error) != 0)
            return 1;
    return 0;
}

} // namespace simcli
