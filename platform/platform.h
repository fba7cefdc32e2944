/*
 * The seam between the application (and the driver's user-space build) and
 * the operating system. Every device node, file path, shell command, sleep
 * and clock reading goes through these calls. Two implementations exist and
 * one is chosen at link time: platform/linux passes everything to the real
 * system; platform/sim serves it from the simulated instrument.
 *
 * Each call has the contract of the C library call it is named after
 * (result, errno), so code reads the same as on the instrument.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Devices and files. Absolute paths are the instrument's own paths. */
int plat_open(const char *path, int flags, ...);
int plat_close(int fd);
ssize_t plat_read(int fd, void *buf, size_t count);
/* A read at `offset` that leaves the file position where it was. */
ssize_t plat_pread(int fd, void *buf, size_t count, off_t offset);
ssize_t plat_write(int fd, const void *buf, size_t count);
off_t plat_lseek(int fd, off_t offset, int whence);
int plat_ioctl(int fd, unsigned long request, void *arg);
void *plat_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
int plat_munmap(void *addr, size_t length);

/*
 * Terminal settings and descriptor flags. plat_fcntl takes the commands
 * whose argument is an int (F_GETFL, F_SETFL, F_GETFD, F_SETFD); the
 * argument is ignored where the command has none.
 */
int plat_tcgetattr(int fd, struct termios *settings);
int plat_tcsetattr(int fd, int when, const struct termios *settings);
int plat_tcflush(int fd, int queue);
int plat_tcdrain(int fd);
int plat_fcntl(int fd, int command, int arg);

FILE *plat_fopen(const char *path, const char *mode);
DIR *plat_opendir(const char *path);
int plat_stat(const char *path, struct stat *st);
int plat_access(const char *path, int mode);
int plat_unlink(const char *path);
int plat_mkdir(const char *path, mode_t mode);
/*
 * What makes a change durable, and the changes that keep a file whole:
 * an fsync of a file or of a folder (opened O_RDONLY | O_DIRECTORY) makes
 * what was written, made, renamed or removed in it survive a power cut.
 */
int plat_fsync(int fd);
int plat_ftruncate(int fd, off_t length);
int plat_fstat(int fd, struct stat *st);
int plat_rename(const char *old_path, const char *new_path);
/* Random bytes from the system's entropy source: count, or -1 with errno. */
ssize_t plat_getrandom(void *buf, size_t count);

/* The fixed shell commands of the instrument. */
int plat_system(const char *command);
FILE *plat_popen(const char *command, const char *type);
int plat_pclose(FILE *stream);

/*
 * Time. select() is both the descriptor wait and the millisecond sleep of
 * the application; its timeout runs on the platform clock.
 */
int plat_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                struct timeval *timeout);
void plat_sleep_us(uint64_t usec);
uint64_t plat_monotonic_us(void);
int plat_gettimeofday(struct timeval *tv);

/*
 * A drawing sequence begins: until its plat_screen_drawn the screen's
 * memory holds a picture being drawn, which whoever watches the simulated
 * screen does not take for one the panel shows.
 */
void plat_screen_drawing(void);
/*
 * The screen's memory holds a finished picture: a drawing sequence has
 * ended. The real panel scans the memory out by itself; the simulated one
 * lets whoever watches the screen look now, before it changes again.
 */
void plat_screen_drawn(void);

#ifdef __cplusplus
}
#endif

#endif
