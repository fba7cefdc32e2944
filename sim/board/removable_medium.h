// A card or stick in one of the board's slots, as the file system shows
// it: while it is in, its mount point (an instrument path such as
// "/mnt/sdcard") leads to its files; while it is out the mount point is
// gone, as the board's hot-plug script removes it; write-protected, every
// change below the mount point fails with EROFS through the platform seam,
// as on a read-only mount. The files live in <root>/sim/media/<name> and
// stay there while the medium is out, as they stay on a real card.
#pragma once

#include <mutex>
#include <string>

namespace simboard
{

class RemovableMedium
{
  public:
    enum class State {
        Absent,
        Present,
        ReadOnly,
    };

    // Needs an instrument set up. A real directory found at the mount point
    // (from an earlier run) becomes the medium's files when it has none yet.
    // Throws std::runtime_error when the file system cannot be arranged.
    RemovableMedium(std::string mount_point, std::string name, State state);
    ~RemovableMedium();
    RemovableMedium(const RemovableMedium &) = delete;
    RemovableMedium &operator=(const RemovableMedium &) = delete;

    void set(State state);
    State state() const;
    const std::string &mount_point() const { return mount_point_; }
    // The host directory holding the medium's files.
    const std::string &files() const { return files_; }

  private:
    void unmount();

    const std::string mount_point_;
    const std::string host_mount_;
    const std::string files_;
    mutable std::mutex mutex_;
    State state_ = State::Absent;
};

} // namespace simboard
