/*
 * File operations on record files, built on open, act, fsync and close through the platform calls.
 * A change to a folder's entries (a new file, a new folder, a removal) is followed by an fsync of
 * that folder, because syncing a file does not by itself make its name durable. Reading stops at
 * the first line that cannot be relied on and reports how many bytes were good, which is the
 * length a caller passes to TruncateRecordFile.
 */
#include "app/records/record_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>

namespace
{

// Runs `call` on an open descriptor and closes it; the first error wins.
template <typename Call> int WithFile(const std::string &path, int flags, Call call)
{
    const int fd = plat_open(path.c_str(), flags, 0644);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    // A failing close counts as a failure of the whole operation, since a delayed write error may
    // only show there; it does not replace an earlier error.
    int error = call(fd);
    if (plat_close(fd) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

int SyncFolder(const std::string &path)
{
    return WithFile(path, O_RDONLY | O_DIRECTORY,
                    [](int fd) { return plat_fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO); });
}

int ErrnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

} // namespace

// "/a/b" gives "/a"; "/a", "/" and a name without a slash give "/".
std::string ParentFolder(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

int ReadRecordFile(const std::string &path, RecordFileLines &file)
{
    file = RecordFileLines{};
    std::string bytes;
    const int error = WithFile(path, O_RDONLY, [&bytes](int fd) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = plat_read(fd, buffer, sizeof buffer);
            if (got < 0)
                return ErrnoOr(EIO);
            if (got == 0)
                return 0;
            bytes.append(buffer, static_cast<size_t>(got));
        }
    });
    if (error != 0)
        return error;
    file.length = static_cast<off_t>(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            file.damaged = true; // torn: no line feed
            break;
        }
        std::string line = bytes.substr(at, end - at);
        const LineCheck check = CheckLine(line);
        // The first line may carry any number; each later one must be its predecessor's plus one.
        // Numbers 4, 5, 7 keep the first two lines, and a repeated number ends the reading as
        // well.
        const int64_t expected = file.checks.empty() ? check.seq : file.checks.back().seq + 1;
        if (!check.good || check.seq != expected) {
            file.damaged = true;
            break;
        }
        file.lines.push_back(std::move(line));
        file.checks.push_back(check);
        at = end + 1;
        // Moves on only past a line that was accepted, so cutting the file here keeps the good
        // lines whole.
        file.good_length = static_cast<off_t>(at);
    }
    return 0;
}

int AppendRecordFile(const std::string &path, const std::string &text)
{
    struct stat st {
    };
    // Asked before the open, because O_CREAT does not tell whether the file was there already.
    const bool made = plat_stat(path.c_str(), &st) != 0;
    int error = WithFile(path, O_WRONLY | O_APPEND | O_CREAT, [&text](int fd) {
        const ssize_t written = plat_write(fd, text.data(), text.size());
        // A short write is reported as a full storage. The bytes that did go in stay in the file
        // as a torn tail, which has to be cut before the next append.
        if (written != static_cast<ssize_t>(text.size()))
            return written < 0 ? ErrnoOr(EIO) : ENOSPC;
        return plat_fsync(fd) == 0 ? 0 : ErrnoOr(EIO);
    });
    if (error == 0 && made)
        error = SyncFolder(ParentFolder(path));
    return error;
}

int TruncateRecordFile(const std::string &path, off_t length)
{
    return WithFile(path, O_WRONLY, [length](int fd) {
        if (plat_ftruncate(fd, length) != 0)
            return ErrnoOr(EIO);
        return plat_fsync(fd) == 0 ? 0 : ErrnoOr(EIO);
    });
}

// Works upwards until a folder exists, then makes the missing ones on the way back. Only the
// lengths of `path` and `base` are compared, so `path` must lie below `base`.
int MakeRecordFolders(const std::string &base, const std::string &path)
{
    struct stat st {
    };
    if (plat_stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string parent = ParentFolder(path);
    // Reached only when `path` does not exist: at the length of `base` the climb ends, so a
    // missing mount point is not created on the storage beneath it.
    if (path.size() <= base.size() || parent == path)
        return ENOENT;
    if (const int error = MakeRecordFolders(base, parent))
        return error;
    // EEXIST is accepted: the folder may have appeared since the stat.
    if (plat_mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return ErrnoOr(EIO);
    return SyncFolder(parent);
}

int RemoveRecordFile(const std::string &path)
{
    if (plat_unlink(path.c_str()) != 0)
        return ErrnoOr(EIO);
    return SyncFolder(ParentFolder(path));
}

// On a read error `text` keeps what was read so far; use it only when the result is true.
bool ReadTextFile(const char *path, std::string &text)
{
    text.clear();
    FILE *file = plat_fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool good = ferror(file) == 0;
    fclose(file);
    return good;
}

// The names come in the order readdir gives them, unsorted; after a failure the list is empty.
int ListRecordFolder(const std::string &path, std::vector<std::string> &names)
{
    names.clear();
    DIR *folder = plat_opendir(path.c_str());
    if (folder == nullptr)
        return ErrnoOr(ENOENT);
    while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    return 0;
}
