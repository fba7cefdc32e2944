// The instrument's side of the seam: every call is the system's own.
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

extern "C" {

int plat_open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        // A mode such as 0644 is passed through the variadic call as a plain int, so it is fetched
        // as one and then cast.
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return open(path, flags, mode);
}

int plat_close(int fd)
{
    return close(fd);
}
ssize_t plat_read(int fd, void *buf, size_t count)
{
    // May return fewer bytes than asked, or -1 with EINTR; nothing here loops, so the caller has
    // to handle both.
    return read(fd, buf, count);
}
ssize_t plat_pread(int fd, void *buf, size_t count, off_t offset)
{
    return pread(fd, buf, count, offset);
}
ssize_t plat_write(int fd, const void *buf, size_t count)
{
    return write(fd, buf, count);
}
off_t plat_lseek(int fd, off_t offset, int whence)
{
    return lseek(fd, offset, whence);
}
int plat_ioctl(int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}

void *plat_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    // Failure comes back as MAP_FAILED, not as a null pointer.
    return mmap(addr, length, prot, flags, fd, offset);
}

int plat_munmap(void *addr, size_t length)
{
    return munmap(addr, length);
}
int plat_tcgetattr(int fd, struct termios *settings)
{
    return tcgetattr(fd, settings);
}
int plat_tcsetattr(int fd, int when, const struct termios *settings)
{
    // Reports success if any of the requested changes took effect; reading the settings back shows
    // whether all did.
    return tcsetattr(fd, when, settings);
}
int plat_tcflush(int fd, int queue)
{
    return tcflush(fd, queue);
}
int plat_tcdrain(int fd)
{
    return tcdrain(fd);
}
int plat_fcntl(int fd, int command, int arg)
{
    return fcntl(fd, command, arg);
}

FILE *plat_fopen(const char *path, const char *mode)
{
    return fopen(path, mode);
}
DIR *plat_opendir(const char *path)
{
    return opendir(path);
}
int plat_stat(const char *path, struct stat *st)
{
    return stat(path, st);
}
int plat_access(const char *path, int mode)
{
    return access(path, mode);
}
int plat_unlink(const char *path)
{
    return unlink(path);
}
int plat_mkdir(const char *path, mode_t mode)
{
    return mkdir(path, mode);
}

int plat_fsync(int fd)
{
    return fsync(fd);
}
int plat_ftruncate(int fd, off_t length)
{
    return ftruncate(fd, length);
}
int plat_fstat(int fd, struct stat *st)
{
    return fstat(fd, st);
}
int plat_rename(const char *old_path, const char *new_path)
{
    // An existing new_path is replaced in one step, but both paths must be on the same filesystem.
    return rename(old_path, new_path);
}

ssize_t plat_getrandom(void *buf, size_t count)
{
    // With flags 0 this blocks until the kernel's entropy pool has been initialised.
    return getrandom(buf, count, 0);
}

int plat_system(const char *command)
{
    // The result is a wait status, not an exit code: a command that exits with 3 gives 768, to be
    // unpacked with WEXITSTATUS.
    return system(command);
}
FILE *plat_popen(const char *command, const char *type)
{
    return popen(command, type);
}
int plat_pclose(FILE *stream)
{
    return pclose(stream);
}

int plat_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                struct timeval *timeout)
{
    // Linux overwrites the timeout with the time left, so it must be set again before each call.
    return select(nfds, readfds, writefds, exceptfds, timeout);
}

void plat_sleep_us(uint64_t usec)
{
    // 2500000 becomes 2 s and 500000000 ns, which keeps tv_nsec below the one second nanosleep
    // accepts.
    struct timespec left = {static_cast<time_t>(usec / 1000000),
                            static_cast<long>(usec % 1000000) * 1000};
    // An interrupted nanosleep stores the remainder in left, so a signal doesn't shorten the wait;
    // any other error ends it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t plat_monotonic_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Rounds down: 3 s and 4567 ns give 3000004.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

int plat_gettimeofday(struct timeval *tv)
{
    return gettimeofday(tv, nullptr);
}

void plat_screen_drawing(void) {}

void plat_screen_drawn(void) {}
}
