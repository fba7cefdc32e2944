// The instrument's storage as a power cut leaves it. The host's page cache
// keeps what a killed process wrote, which a card losing its power does
// not: so the seam notes every change it passes to a file (its writes and
// truncations) and to a folder (files made, renamed, removed; folders
// made) until an fsync of that file or folder makes it durable. A power cut
// then puts each file and folder back to what was durable, keeping a random
// part of what was not, in the order it was made, the last change possibly
// torn (cut short, or its length reached but its bytes never written).
// It also serves cards that are full, and counts the writes and fsyncs so
// that a test can cut the power at each one.
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct FileChange {
    bool truncate = false;
    off_t offset = 0; // write: where; truncate: the new length
    std::string data;
};

// A file with changes not yet synced: what it held when they began.
struct VolatileFile {
    std::string host;
    std::string durable;
    std::vector<FileChange> changes;
};

enum class EntryChange { Created, MadeFolder, Renamed, Removed };

struct FolderChange {
    EntryChange kind;
    std::string host;     // the entry's host path (the new one after a rename)
    std::string old_host; // rename: where it was
    std::string content;  // remove: what the file durably held
};

struct OpenStorage {
    std::string instrument;
    std::string host;
    dev_t device;
    ino_t inode;
    bool folder;
    bool append;
};

using InodeKey = std::pair<dev_t, ino_t>;

struct Storage {
    std::mutex mutex;
    std::map<int, OpenStorage> open;
    std::map<InodeKey, VolatileFile> files;
    std::map<std::string, std::vector<FolderChange>> folders; // by the folder's host path
    std::set<std::string> full;                               // canonical instrument paths
    uint64_t operations = 0;
    uint64_t cut_at = 0;
    uint32_t cut_seed = 0;
    std::function<void()> cut;
};

Storage &storage()
{
    static Storage s;
    return s;
}

bool lies_below(const std::string &path, const std::string &mount)
{
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

std::string read_whole(const std::string &host)
{
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string parent_of(const std::string &host)
{
    return fs::path(host).parent_path().string();
}

// Caller holds the mutex.
bool is_full(Storage &s, const std::string &instrument)
{
    const std::string canonical = simplat::detail::canonical_path(instrument);
    for (const std::string &mount : s.full)
        if (lies_below(canonical, mount))
            return true;
    return false;
}

VolatileFile &volatile_file(Storage &s, const OpenStorage &file)
{
    auto found = s.files.find({file.device, file.inode});
    if (found != s.files.end())
        return found->second;
    VolatileFile &fresh = s.files[{file.device, file.inode}];
    fresh.host = file.host;
    fresh.durable = read_whole(file.host);
    return fresh;
}

void apply(std::string &content, const FileChange &change, size_t keep, bool zeros)
{
    if (change.truncate) {
        content.resize(static_cast<size_t>(change.offset));
        return;
    }
    const size_t at = static_cast<size_t>(change.offset);
    if (content.size() < at)
        content.resize(at, '\0');
    std::string data = change.data.substr(0, keep);
    if (zeros)
        data.resize(change.data.size(), '\0');
    if (content.size() < at + data.size())
        content.resize(at + data.size(), '\0');
    content.replace(at, data.size(), data);
}

void write_whole(const std::string &host, const std::string &content)
{
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Caller holds the mutex. Folder entries first: a file whose entry is
// lost is gone with whatever it held.
void lose_unsynced(Storage &s, uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count)(random);
    };
    std::error_code ignored;
    for (auto &entry : s.folders) {
        std::vector<FolderChange> &changes = entry.second;
        const size_t kept = pick(changes.size());
        for (size_t i = changes.size(); i > kept; i--) {
            const FolderChange &change = changes[i - 1];
            switch (change.kind) {
            case EntryChange::Created:
            case EntryChange::MadeFolder:
                fs::remove_all(change.host, ignored);
                break;
            case EntryChange::Renamed:
                fs::rename(change.host, change.old_host, ignored);
                break;
            case EntryChange::Removed:
                write_whole(change.host, change.content);
                break;
            }
        }
    }
    for (auto &entry : s.files) {
        VolatileFile &file = entry.second;
        struct stat st {
        };
        if (stat(file.host.c_str(), &st) != 0 || st.st_ino != entry.first.second)
            continue;
        std::string content = file.durable;
        const size_t applied = pick(file.changes.size());
        for (size_t i = 0; i < applied; i++)
            apply(content, file.changes[i], file.changes[i].data.size(), false);
        if (applied < file.changes.size()) {
            const FileChange &torn = file.changes[applied];
            apply(content, torn, pick(torn.data.size()), random() % 2 == 0);
        }
        write_whole(file.host, content);
    }
    s.files.clear();
    s.folders.clear();
}

// Caller holds the mutex: one more write or fsync, and the cut if it is
// this one. The cut never returns.
void count_operation(Storage &s)
{
    s.operations++;
    if (s.cut_at != 0 && s.operations == s.cut_at) {
        lose_unsynced(s, s.cut_seed);
        if (s.cut)
            s.cut();
    }
}

void note_entry(Storage &s, EntryChange kind, const std::string &host,
                const std::string &old_host = std::string(), std::string content = std::string())
{
    s.folders[parent_of(host)].push_back({kind, host, old_host, std::move(content)});
}

} // namespace

namespace simplat
{

void set_full(const std::string &instrument_path, bool full)
{
    const std::string canonical = detail::canonical_path(instrument_path);
    if (canonical.empty())
        return;
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (full)
        s.full.insert(canonical);
    else
        s.full.erase(canonical);
}

void arm_storage_cut(uint64_t operation, uint32_t seed, std::function<void()> cut)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cut_at = operation == 0 ? 0 : s.operations + operation;
    s.cut_seed = seed;
    s.cut = std::move(cut);
}

uint64_t storage_operations()
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.operations;
}

void cut_storage_power(uint32_t seed)
{
    Storage &s = storage();
    // Held for good: nothing may change the storage after the cut.
    s.mutex.lock();
    lose_unsynced(s, seed);
}

namespace detail
{

void storage_reset()
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.open.clear();
    s.files.clear();
    s.folders.clear();
    s.full.clear();
    s.operations = 0;
    s.cut_at = 0;
    s.cut = nullptr;
}

int storage_open(const char *path, const std::string &host, int flags, mode_t mode)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool existed = access(host.c_str(), F_OK) == 0;
    if (!existed && (flags & O_CREAT) != 0 && is_full(s, path)) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = open(host.c_str(), flags, mode);
    if (fd < 0)
        return fd;
    struct stat st {
    };
    if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        s.open[fd] = {
            path, host, st.st_dev, st.st_ino, S_ISDIR(st.st_mode), (flags & O_APPEND) != 0};
        if (!existed)
            note_entry(s, EntryChange::Created, host);
        if ((flags & O_TRUNC) != 0 && existed && S_ISREG(st.st_mode))
            volatile_file(s, s.open[fd]).changes.push_back({true, 0, {}});
    }
    return fd;
}

bool storage_close(int fd)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.open.erase(fd) == 0)
        return false;
    close(fd);
    return true;
}

bool storage_write(int fd, const void *buf, size_t count, ssize_t &written)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.open.find(fd);
    if (found == s.open.end() || found->second.folder)
        return false;
    const OpenStorage &file = found->second;
    if (count > 0 && is_full(s, file.instrument)) {
        errno = ENOSPC;
        written = -1;
        return true;
    }
    struct stat st {
    };
    fstat(fd, &st);
    const off_t at = file.append ? st.st_size : lseek(fd, 0, SEEK_CUR);
    VolatileFile &changed = volatile_file(s, file);
    written = write(fd, buf, count);
    if (written > 0)
        changed.changes.push_back(
            {false, at, std::string(static_cast<const char *>(buf), static_cast<size_t>(written))});
    count_operation(s);
    return true;
}

bool storage_ftruncate(int fd, off_t length, int &result)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.open.find(fd);
    if (found == s.open.end() || found->second.folder)
        return false;
    volatile_file(s, found->second).changes.push_back({true, length, {}});
    result = ftruncate(fd, length);
    return true;
}

int storage_fsync(int fd)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.open.find(fd);
    if (found == s.open.end())
        return fsync(fd);
    const OpenStorage &file = found->second;
    count_operation(s);
    if (file.folder)
        s.folders.erase(file.host);
    else
        s.files.erase({file.device, file.inode});
    return 0;
}

int storage_rename(const std::string &old_host, const std::string &new_host)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string replaced;
    const bool replacing = access(new_host.c_str(), F_OK) == 0;
    if (replacing)
        replaced = read_whole(new_host);
    const int result = rename(old_host.c_str(), new_host.c_str());
    if (result != 0)
        return result;
    for (auto &entry : s.files)
        if (entry.second.host == old_host)
            entry.second.host = new_host;
    // A rename across folders is undone from the folder it went to.
    if (replacing)
        note_entry(s, EntryChange::Removed, new_host, std::string(), replaced);
    note_entry(s, EntryChange::Renamed, new_host, old_host);
    return 0;
}

int storage_unlink(const std::string &host)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    struct stat st {
    };
    std::string durable;
    if (stat(host.c_str(), &st) == 0) {
        auto found = s.files.find({st.st_dev, st.st_ino});
        durable = found != s.files.end() ? found->second.durable : read_whole(host);
        if (found != s.files.end())
            s.files.erase(found);
    }
    const int result = unlink(host.c_str());
    if (result == 0)
        note_entry(s, EntryChange::Removed, host, std::string(), durable);
    return result;
}

int storage_mkdir(const char *path, const std::string &host, mode_t mode)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (is_full(s, path)) {
        errno = ENOSPC;
        return -1;
    }
    const int result = mkdir(host.c_str(), mode);
    if (result == 0)
        note_entry(s, EntryChange::MadeFolder, host);
    return result;
}

} // namespace detail
} // namespace simplat
