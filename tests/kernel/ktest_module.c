/* Loading and unloading the modules, and the driver's load and unload lines. */
#include "ktest.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

long module_load(const char *path, const char *params)
{
    long ret;
    int fd = open(path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return -errno;
    /* The parameters go to the kernel as one string; driver_load passes an empty one for none. */
    ret = sysres(syscall(SYS_finit_module, fd, params, 0));
    close(fd);
    return ret;
}

long module_unload(const char *name)
{
    return sysres(syscall(SYS_delete_module, name, 0));
}

int driver_load(const char *path)
{
    struct stat st;
    int fd;

    /* Drops the lines kept so far, so the timing line found below can only come from this load. */
    kmsg_mark();
    CHECK_EQ(module_load(path, ""), 0, "load %s", path);
    CHECK_EQ(stat("/dev/optic0", &st), 0, "/dev/optic0 after the load");
    CHECK(S_ISCHR(st.st_mode), "/dev/optic0 is a character device");
    CHECK_EQ(minor(st.st_rdev), 0, "the device's minor");
    CHECK(kmsg_find("optic_init used ") != NULL, "the load's timing line");
    fd = open("/dev/optic0", O_RDWR);
    CHECK(fd >= 0, "open /dev/optic0: %s", strerror(errno));
    return fd;
}

int device_major(void)
{
    struct stat st;

    return stat("/dev/optic0", &st) == 0 ? (int)major(st.st_rdev) : -1;
}

void driver_unload(int fd)
{
    struct stat st;

    /* Comes before the unload because an open device file can hold a reference on its module, and
       the kernel refuses to remove a module in use. */
    if (fd >= 0)
        close(fd);
    kmsg_mark();
    CHECK_EQ(module_unload("mod_lightio"), 0, "unload mod_lightio");
    /* The whole text and the level (4, a warning) must match here, unlike the prefix search after
       a load. */
    CHECK(kmsg_has(4, "optic device uninstalled"), "the unload's line");
    CHECK_EQ(sysres(stat("/dev/optic0", &st)), -ENOENT, "/dev/optic0 gone after the unload");
}
