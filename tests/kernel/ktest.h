/*
 * The kernel test: a static program run in a virtual machine's initramfs,
 * checking mod_lightio from user space in a real kernel. These are the
 * pieces its files share.
 */
#ifndef KTEST_H
#define KTEST_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* Checks: each one counts; a failing one prints where and why. */
void check_at(int ok, const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void check_eq_at(long long got, long long want, const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
#define CHECK(cond, ...) check_at(!!(cond), __FILE__, __LINE__, __VA_ARGS__)
#define CHECK_EQ(got, want, ...) check_eq_at((got), (want), __FILE__, __LINE__, __VA_ARGS__)
long checks_passed(void);
long checks_failed(void);

/* A system call's result as the test compares it: the value, or -errno. */
long sysres(long ret);

/* Kernel log (/dev/kmsg): every record is scanned for oopses, warnings and BUGs. */
void kmsg_open(void);
void kmsg_poll(void);
/* Forgets the lines read so far: the next kmsg_has looks only at newer ones. */
void kmsg_mark(void);
/* Whether a line since the mark reads `text` exactly, at log level `level`. */
int kmsg_has(int level, const char *text);
/* The first line since the mark starting with `prefix`, or NULL. */
const char *kmsg_find(const char *prefix);
/* Lines that showed a kernel problem, since the log was opened. */
long kmsg_problems(void);
/* Records the kernel dropped before they were read. */
long kmsg_lost(void);

/* Modules, loaded and unloaded with the system calls (no modprobe here). */
long module_load(const char *path, const char *params);
long module_unload(const char *name);
/* Loads mod_lightio from `path` (the log marked just before) and checks that
 * "/dev/optic0" appears. Returns the device's descriptor, -1 when it cannot
 * be opened. */
int driver_load(const char *path);
int device_major(void);
/* Closes `fd`, unloads mod_lightio and checks the unload's log line. */
void driver_unload(int fd);

/* The device's interface */
#define AREA_SIZE 27648
#define AREA_PAGE 128
#define AREA_PAGES (AREA_SIZE / AREA_PAGE)
#define OPT_EDATA 999 /* errno of a data or verification error */

/* Addresses no request may use: NULL, a low address, a page with no access,
 * a read-only page, a kernel address. */
struct bad_pointers {
    void *list[5];
    int count;
};
void bad_pointers_init(struct bad_pointers *bad);

/* What the parameter area holds, as the test wrote it. */
struct area_shadow {
    uint8_t bytes[AREA_SIZE];
    uint8_t written[AREA_PAGES]; /* page written at least once */
};
/* Expected result of reading `count` bytes at `pos` into a good buffer. */
long shadow_expect_read(const struct area_shadow *shadow, off_t pos, size_t count);
void shadow_store(struct area_shadow *shadow, off_t pos, const void *data, size_t count);
/* Reads every page and compares with the shadow (one check a page). */
void shadow_verify_all(int fd, const struct area_shadow *shadow, const char *when);

/* Phases */
void bare_phase(const char *real_module);
/* Requests that need no EEPROM; with the models, their values are checked too. */
void requests_phase(int fd, int with_models);
/* OPT_IOC_GET_TEMP: the request's result, the temperature in `millicelsius`. */
long temperature_request(int fd, int *millicelsius);
void seek_phase(int fd);
void edges_phase(int fd, struct area_shadow *shadow);
void random_phase(int fd, struct area_shadow *shadow, uint64_t seed, long ops, int temperature);
void storage_phase(const char *model, const char *driver, uint64_t seed, long ops);
long random_transfers(void);

#endif
