// The board's USB host ports with the usb-storage driver loaded: each stick
// plugged in is one SCSI host, listed as a file named by its host number in
// "/proc/scsi/usb-storage/", and the first stick is mounted at "/mnt/usb".
// So the directory holds "." and ".." and one entry per stick.
#pragma once

#include "sim/board/removable_medium.h"

#include <mutex>

namespace simboard
{

class UsbStorage
{
  public:
    static constexpr const char *kHosts = "/proc/scsi/usb-storage";
    static constexpr const char *kMountPoint = "/mnt/usb";

    // One stick, writable. Needs an instrument set up.
    UsbStorage();

    void set_sticks(unsigned count);
    unsigned sticks() const;
    // Write protection of the mounted stick.
    void set_read_only(bool read_only);
    RemovableMedium &medium() { return medium_; }

  private:
    void arrange();

    RemovableMedium medium_;
    mutable std::mutex mutex_;
    unsigned sticks_ = 1;
    bool read_only_ = false;
};

} // namespace simboard
