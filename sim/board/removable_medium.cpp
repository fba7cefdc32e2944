/*
 * Models inserting and removing a medium by creating and deleting a symbolic link at the mount
 * point, while the files stay in a directory of their own. Each change goes through set, which
 * first clears the mount point and then links it again unless the medium is absent.
 */
#include "sim/board/removable_medium.h"

#include "platform/sim/sim_platform.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace simboard
{

namespace
{

std::string HostPath(const std::string &instrument_path)
{
    const std::string host = simplat::host_path(instrument_path);
    if (host.empty())
        throw std::runtime_error("a removable medium needs an instrument set up");
    return host;
}

} // namespace

RemovableMedium::RemovableMedium(std::string mount_point, std::string name, State state)
    : mount_point_(std::move(mount_point)), host_mount_(HostPath(mount_point_)),
      files_(HostPath("/sim/media/" + name))
{
    set(state);
}

RemovableMedium::~RemovableMedium()
{
    // Only the write protection is lifted; the link and the files stay on the host.
    simplat::set_read_only(mount_point_, false);
}

void RemovableMedium::set(State state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    simplat::set_read_only(mount_point_, state == State::ReadOnly);
    unmount();
    // This follows unmount, which may have moved a real directory to this path. The directory
    // exists even while the medium is out.
    fs::create_directories(files_);
    if (state != State::Absent) {
        const fs::path mount(host_mount_);
        fs::create_directories(mount.parent_path());
        // The target is relative to the link's own directory, such as ../sim/media/<name> for
        // /mnt/sdcard, so the tree can be moved as a whole.
        fs::create_directory_symlink(fs::relative(files_, mount.parent_path()), mount);
    }
    state_ = state;
}

RemovableMedium::State RemovableMedium::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

// Caller holds the mutex.
void RemovableMedium::unmount()
{
    const fs::path mount(host_mount_);
    // symlink_status does not follow the link; status would report the directory behind it and
    // lead to the wrong branch.
    const fs::file_status status = fs::symlink_status(mount);
    if (fs::is_symlink(status)) {
        fs::remove(mount);
    } else if (fs::is_directory(status)) {
        if (fs::exists(files_) && !fs::is_empty(files_))
            throw std::runtime_error(host_mount_ + " holds files of its own besides the medium's " +
                                     files_);
        // Only an empty or missing directory gets here, so this clears the place for the rename
        // without losing files.
        fs::remove(files_);
        fs::create_directories(fs::path(files_).parent_path());
        fs::rename(mount, files_);
    } else if (fs::exists(status)) {
        throw std::runtime_error(host_mount_ + " is in the way of the mount point");
    }
}

} // namespace simboard
