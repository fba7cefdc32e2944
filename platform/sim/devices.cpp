// Simulated devices: the registry by path and the table of descriptors the
// application holds on them. A descriptor in the table is served by its
// open file; any other descriptor goes to the C library.
#include "platform/platform.h"
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

// One mutex guards both maps. An open file sits under its descriptor number, apart from the device
// that made it, so the two maps change independently.
struct DeviceTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<simplat::Device>> devices;
    std::unordered_map<int, std::shared_ptr<simplat::OpenFile>> files;
};

DeviceTable &table()
{
    static DeviceTable t;
    return t;
}

// Returns a share of the file and lets go of the lock, so a read that blocks holds up no other
// descriptor, and the file object outlives a close made by another thread meanwhile.
std::shared_ptr<simplat::OpenFile> find_file(int fd)
{
    DeviceTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.files.find(fd);
    return it == t.files.end() ? nullptr : it->second;
}

std::shared_ptr<simplat::Device> find_device(const std::string &canonical)
{
    DeviceTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.devices.find(canonical);
    return it == t.devices.end() ? nullptr : it->second;
}

// The device's own open runs before the table is locked. A null file means it failed, and nothing
// is registered; otherwise the file is entered under the number it brings along, and later calls
// on that number reach it.
int open_device(simplat::Device &device, int flags)
{
    std::shared_ptr<simplat::OpenFile> file = device.open(flags);
    if (!file)
        return -1;
    DeviceTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.files[file->fd()] = file;
    return file->fd();
}

// Whether an open would change the file system: writing, truncating, or
// creating a file that is not there yet.
bool OpenChanges(const char *host, int flags)
{
    // The access mode is a field, not a flag: O_RDONLY is 0 on Linux, so it has to be masked out
    // and compared.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0)
        return true;
    // O_CREAT on a file that exists changes nothing, so a plain read with that flag still works on
    // a read-only mount.
    return (flags & O_CREAT) != 0 && access(host, F_OK) != 0;
}

} // namespace

namespace simplat
{

// After close() fd_ is -1, so the number is not closed a second time here.
OpenFile::~OpenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// This and the calls below are the defaults, passed on to the real descriptor; a device overrides
// those it simulates. The leading :: is needed, since the member's name hides the C library
// function.
ssize_t OpenFile::read(void *buf, size_t count)
{
    return ::read(fd_, buf, count);
}
ssize_t OpenFile::pread(void *buf, size_t count, off_t offset)
{
    return ::pread(fd_, buf, count, offset);
}
ssize_t OpenFile::write(const void *buf, size_t count)
{
    return ::write(fd_, buf, count);
}
off_t OpenFile::lseek(off_t offset, int whence)
{
    return ::lseek(fd_, offset, whence);
}
int OpenFile::ioctl(unsigned long request, void *arg)
{
    return ::ioctl(fd_, request, arg);
}

void *OpenFile::mmap(void *addr, size_t length, int prot, int flags, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd_, offset);
}

// The terminal defaults work only if fd_ is a real terminal; on an eventfd they fail with ENOTTY.
int OpenFile::tcgetattr(struct termios *settings)
{
    return ::tcgetattr(fd_, settings);
}
int OpenFile::tcsetattr(int when, const struct termios *settings)
{
    return ::tcsetattr(fd_, when, settings);
}
int OpenFile::tcflush(int queue)
{
    return ::tcflush(fd_, queue);
}
int OpenFile::tcdrain()
{
    return ::tcdrain(fd_);
}
int OpenFile::fcntl(int command, int arg)
{
    return ::fcntl(fd_, command, arg);
}

// Forgets the number before closing it: once closed, the kernel may give it to another open, which
// the destructor must not close.
int OpenFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
}

// An eventfd serves as a placeholder: the kernel hands out its number to nobody else while it is
// open. Returns -1 when no descriptor is left.
int reserve_descriptor()
{
    return eventfd(0, EFD_CLOEXEC);
}

// Keyed by canonical path, so "/dev/./x" and "/dev/x" are one device, and a second one added there
// replaces the first.
void add_device(const std::string &path, std::shared_ptr<Device> device)
{
    DeviceTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.devices[detail::canonical_path(path)] = std::move(device);
}

// Only the path goes away; descriptors already open keep their entries in the table.
void remove_device(const std::string &path)
{
    DeviceTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.devices.erase(detail::canonical_path(path));
}

namespace detail
{

OwedWork *owed_input(int fd)
{
    const std::shared_ptr<OpenFile> file = find_file(fd);
    return file ? file->owed_input() : nullptr;
}

// Empties both maps under the lock but closes the files after it is released, since close() is
// virtual and may come back to this table, whose mutex cannot be locked twice by one thread.
void devices_reset()
{
    std::vector<std::shared_ptr<OpenFile>> left_open;
    {
        DeviceTable &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto &entry : t.files)
            left_open.push_back(entry.second);
        t.files.clear();
        t.devices.clear();
    }
    for (auto &file : left_open)
        file->close();
}

} // namespace detail
} // namespace simplat

extern "C" {

int plat_open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    // Devices come first: a registered path hides a host file of the same name and is not subject
    // to read-only mounts. A null path skips the lookup, as no string can be made from it.
    if (path != nullptr) {
        if (auto device = find_device(simplat::detail::canonical_path(path)))
            return open_device(*device, flags);
    }
    // Whether O_CREAT changes anything depends on the host file, so the mount is asked in here,
    // where the host path is known, but with the instrument path, which is what mounts are
    // recorded by.
    return simplat::detail::on_host_path(path, -1, [path, flags, mode](const char *host) {
        if (OpenChanges(host, flags) && simplat::detail::refuse_change(path))
            return -1;
        return simplat::detail::storage_open(path, host, flags, mode);
    });
}

// The entry is erased before the file is closed. In the other order, another thread could be given
// the freed number and register it, only to have its new entry erased here.
int plat_close(int fd)
{
    std::shared_ptr<simplat::OpenFile> file;
    {
        DeviceTable &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.files.find(fd);
        if (it != t.files.end()) {
            file = it->second;
            t.files.erase(it);
        }
    }
    if (file)
        return file->close();
    return simplat::detail::storage_close(fd) ? 0 : close(fd);
}

ssize_t plat_read(int fd, void *buf, size_t count)
{
    auto file = find_file(fd);
    return file ? file->read(buf, count) : read(fd, buf, count);
}

ssize_t plat_pread(int fd, void *buf, size_t count, off_t offset)
{
    auto file = find_file(fd);
    return file ? file->pread(buf, count, offset) : pread(fd, buf, count, offset);
}

// A device comes first, then the storage layer, then the C library. The return value of
// storage_write tells whether it dealt with the call; the result itself comes back in `written`.
ssize_t plat_write(int fd, const void *buf, size_t count)
{
    auto file = find_file(fd);
    if (file)
        return file->write(buf, count);
    ssize_t written = 0;
    if (simplat::detail::storage_write(fd, buf, count, written))
        return written;
    return write(fd, buf, count);
}

// A device has nothing to flush, so this reports success without calling it.
int plat_fsync(int fd)
{
    return find_file(fd) ? 0 : simplat::detail::storage_fsync(fd);
}

int plat_ftruncate(int fd, off_t length)
{
    int result = -1;
    if (!find_file(fd) && simplat::detail::storage_ftruncate(fd, length, result))
        return result;
    return ftruncate(fd, length);
}

// Does not consult the table: the answer describes the kernel object behind the number, an eventfd
// for a descriptor from reserve_descriptor().
int plat_fstat(int fd, struct stat *st)
{
    return fstat(fd, st);
}

off_t plat_lseek(int fd, off_t offset, int whence)
{
    auto file = find_file(fd);
    return file ? file->lseek(offset, whence) : lseek(fd, offset, whence);
}

int plat_ioctl(int fd, unsigned long request, void *arg)
{
    auto file = find_file(fd);
    return file ? file->ioctl(request, arg) : ioctl(fd, request, arg);
}

// The open file maps its own descriptor, so fd is not passed on. Failure is MAP_FAILED, not null.
void *plat_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    auto file = find_file(fd);
    return file ? file->mmap(addr, length, prot, flags, offset)
                : mmap(addr, length, prot, flags, fd, offset);
}

// An address names no descriptor, so whatever mapping a device returned must be one the kernel can
// unmap.
int plat_munmap(void *addr, size_t length)
{
    return munmap(addr, length);
}

int plat_tcgetattr(int fd, struct termios *settings)
{
    auto file = find_file(fd);
    return file ? file->tcgetattr(settings) : tcgetattr(fd, settings);
}

int plat_tcsetattr(int fd, int when, const struct termios *settings)
{
    auto file = find_file(fd);
    return file ? file->tcsetattr(when, settings) : tcsetattr(fd, when, settings);
}

int plat_tcflush(int fd, int queue)
{
    auto file = find_file(fd);
    return file ? file->tcflush(queue) : tcflush(fd, queue);
}

int plat_tcdrain(int fd)
{
    auto file = find_file(fd);
    return file ? file->tcdrain() : tcdrain(fd);
}

int plat_fcntl(int fd, int command, int arg)
{
    auto file = find_file(fd);
    return file ? file->fcntl(command, arg) : fcntl(fd, command, arg);
}
}
