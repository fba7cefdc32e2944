/*
 * Hands each open a share of an unchanging byte buffer together with a real descriptor number that
 * the kernel holds reserved. Replacing the contents swaps the buffer for later opens, while
 * earlier ones keep reading the bytes they began with. Closing returns the number to the file's
 * spare list, from which the next open takes it. The opens also add to call counters kept in the
 * file.
 */
#include "platform/sim/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace simplat
{

// One open: its own position over the contents it was opened with.
class MemoryFile::Open : public OpenFile
{
  public:
    // Holds a plain reference to the file but a share of the contents, so the file must outlive
    // its opens.
    Open(int fd, MemoryFile &file, std::shared_ptr<const std::vector<uint8_t>> contents)
        : OpenFile(fd), file_(file), contents_(std::move(contents))
    {
    }

    // Moves on by what was copied: at position 8 of 10 bytes, a read of 4 gives 2 and the next
    // gives 0, the end of the file.
    ssize_t read(void *buf, size_t count) override
    {
        file_.reads_++;
        const size_t got = copy_at(buf, count, position_);
        position_ += static_cast<off_t>(got);
        return static_cast<ssize_t>(got);
    }

    ssize_t pread(void *buf, size_t count, off_t offset) override
    {
        file_.preads_++;
        // Refused before copy_at(), which takes the offset as unsigned. The position is left
        // alone.
        if (offset < 0) {
            errno = EINVAL;
            return -1;
        }
        return static_cast<ssize_t>(copy_at(buf, count, offset));
    }

    // Gives the number back instead of closing it, so it stays reserved for the next open.
    int close() override
    {
        file_.give_back(release_descriptor());
        return 0;
    }

    ssize_t write(const void *, size_t) override
    {
        errno = EBADF;
        return -1;
    }

    off_t lseek(off_t offset, int whence) override
    {
        file_.seeks_++;
        off_t base;
        switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = position_;
            break;
        case SEEK_END:
            file_.seeks_to_end_++;
            base = static_cast<off_t>(contents_->size());
            break;
        default:
            errno = EINVAL;
            return -1;
        }
        // The position may not become negative: in 10 bytes, -10 from the end gives 0 and -11
        // fails. Seeking past the end is allowed; reads there return 0.
        if (offset < 0 && -offset > base) {
            errno = EINVAL;
            return -1;
        }
        position_ = base + offset;
        return position_;
    }

    int ioctl(unsigned long, void *) override
    {
        errno = ENOTTY;
        return -1;
    }

    void *mmap(void *, size_t, int, int, off_t) override
    {
        errno = ENODEV;
        return MAP_FAILED;
    }

  private:
    size_t copy_at(void *buf, size_t count, off_t offset) const
    {
        const size_t size = contents_->size();
        if (static_cast<unsigned long long>(offset) >= size)
            return 0;
        // Clamps to what is left rather than adding offset and count, a sum that could overflow.
        const size_t got = std::min(count, size - static_cast<size_t>(offset));
        memcpy(buf, contents_->data() + offset, got);
        return got;
    }

    MemoryFile &file_;
    std::shared_ptr<const std::vector<uint8_t>> contents_;
    off_t position_ = 0;
};

// The copy is made before locking, so opens wait only for the pointer swap.
void MemoryFile::set_contents(const uint8_t *data, size_t size)
{
    auto contents = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::lock_guard<std::mutex> lock(mutex_);
    contents_ = std::move(contents);
}

// Only spare numbers are closed here; those of files still open are not in the list.
MemoryFile::~MemoryFile()
{
    for (int fd : spare_descriptors_)
        ::close(fd);
}

std::shared_ptr<OpenFile> MemoryFile::open(int flags)
{
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    int fd;
    if (!spare_descriptors_.empty()) {
        fd = spare_descriptors_.back();
        spare_descriptors_.pop_back();
    } else if ((fd = reserve_descriptor()) < 0) {
        return nullptr;
    }
    return std::make_shared<Open>(fd, *this, contents_);
}

void MemoryFile::give_back(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    spare_descriptors_.push_back(fd);
}

// The counters are read one by one, so calls made meanwhile may show in some and not in others.
MemoryFile::Calls MemoryFile::calls() const
{
    Calls calls;
    calls.reads = reads_.load();
    calls.preads = preads_.load();
    calls.seeks = seeks_.load();
    calls.seeks_to_end = seeks_to_end_.load();
    return calls;
}

void MemoryFile::reset_calls()
{
    reads_ = 0;
    preads_ = 0;
    seeks_ = 0;
    seeks_to_end_ = 0;
}

} // namespace simplat
