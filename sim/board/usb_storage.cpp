/*
 * Presents a number of USB sticks in two places that must agree: one text entry per stick in a
 * host directory, and a single removable medium at the mount point. Each setter stores its value
 * and calls arrange, which rebuilds both from the stick count and the read-only flag under the
 * mutex.
 */
#include "sim/board/usb_storage.h"

#include "platform/sim/sim_platform.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace simboard
{

UsbStorage::UsbStorage() : medium_(kMountPoint, "usb", RemovableMedium::State::Present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    arrange();
}

void UsbStorage::set_sticks(unsigned count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sticks_ = count;
    arrange();
}

unsigned UsbStorage::sticks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sticks_;
}

void UsbStorage::set_read_only(bool read_only)
{
    std::lock_guard<std::mutex> lock(mutex_);
    read_only_ = read_only;
    arrange();
}

// Caller holds the mutex.
void UsbStorage::arrange()
{
    const fs::path hosts(simplat::host_path(kHosts));
    if (hosts.empty())
        throw std::runtime_error("the USB ports need an instrument set up");
    // Starting from an empty directory drops stale entries: going from three sticks to one leaves
    // only entry 0.
    fs::remove_all(hosts);
    fs::create_directories(hosts);
    for (unsigned host = 0; host < sticks_; host++) {
        std::ofstream entry(hosts / std::to_string(host));
        entry << "   Host scsi" << host << ": usb-storage\n"
              << "       Vendor: Generic\n"
              << "      Product: Flash Disk\n"
              << "Serial Number: 0000000000" << host << "\n"
              << "     Protocol: Transparent SCSI\n"
              << "    Transport: Bulk\n"
              << "       Quirks:\n";
    }
    using State = RemovableMedium::State;
    // Having no stick outweighs the read-only flag, which is kept and applies again when a stick
    // returns. Several sticks still share this one medium.
    medium_.set(sticks_ == 0 ? State::Absent : read_only_ ? State::ReadOnly : State::Present);
}

} // namespace simboard
