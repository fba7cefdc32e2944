/*
 * The few kernel interfaces that changed between the instrument's 2.6.30
 * and current kernels. The module keeps the 2.6.30 calls where that kernel
 * has them.
 */
#ifndef OPTIC_COMPAT_H
#define OPTIC_COMPAT_H

#include <linux/version.h>
#include <linux/device.h>
#include <linux/io.h>
#include <linux/uaccess.h>
#include <linux/time.h>

/* class_create lost its owner argument in 6.4. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 4, 0)
#define optic_class_create(name) class_create(name)
#else
#define optic_class_create(name) class_create(THIS_MODULE, name)
#endif

/* access_ok lost its direction argument in 5.0. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 0, 0)
#define optic_access_ok(type, addr, size) access_ok(addr, size)
#else
#define optic_access_ok(type, addr, size) access_ok(type, addr, size)
#endif

/* ioremap_nocache went in 5.6; ioremap itself has long been uncached. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 6, 0)
#define optic_ioremap(phys, size) ioremap(phys, size)
#else
#define optic_ioremap(phys, size) ioremap_nocache(phys, size)
#endif

/* do_gettimeofday went in 5.0. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 0, 0)
#include <linux/timekeeping.h>
struct optic_timeval {
	long tv_sec;
	long tv_usec;
};
static inline void optic_gettimeofday(struct optic_timeval *tv)
{
	struct timespec64 ts;

	ktime_get_real_ts64(&ts);
	tv->tv_sec = (long)ts.tv_sec;
	tv->tv_usec = ts.tv_nsec / 1000;
}
#else
#define optic_timeval timeval
#define optic_gettimeofday(tv) do_gettimeofday(tv)
#endif

#endif
