/*
 * The subset of the Linux kernel API that mod_lightio uses, for building
 * the module's own .c files in user space. The shim behaves as the 2.6.30
 * kernel the module was written for; each <linux/...> header of this
 * folder only includes this one.
 */
#ifndef SIM_KAPI_H
#define SIM_KAPI_H

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/time.h>
#include <sys/types.h>
#include <linux/ioctl.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

#define __user
#define __iomem
#ifndef __cplusplus
/* glibc's own headers use these names; only the module's C files need the macros. */
#define __init
#define __exit
/* Removes padding between members, so a struct keeps the exact byte layout the module declares. */
#define __packed __attribute__((packed))
/* The branch hints reduce to the bare condition; they never change a result. */
#define likely(x) (x)
#define unlikely(x) (x)
#endif

#define KERNEL_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + (c))
/* Version tests in the module's sources take their 2.6.30 branch: (2 << 16) + (6 << 8) + 30 is
   132638. */
#define LINUX_VERSION_CODE KERNEL_VERSION(2, 6, 30)

/* Works on true arrays only; a pointer would give the pointer's size divided by the element's. */
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#ifdef __cplusplus
#define BUILD_BUG_ON(cond) static_assert(!(cond), #cond)
#else
/* Stops the build when `cond` is true, so the condition is negated for the assertion. It must be a
   constant expression. */
#define BUILD_BUG_ON(cond) _Static_assert(!(cond), #cond)
#endif

/* Console: every call is captured (see sim_kernel.h). */
#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
/* A level is a string literal that joins the format after it: KERN_ERR "x" becomes "<3>x", with no
   comma between. */
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Errors in pointers */
#define MAX_ERRNO 4095
/* Carries a negative error number in a pointer result, so one return value can mean either an
   object or a failure. */
static inline void *ERR_PTR(long error)
{
	return (void *)error;
}
static inline long PTR_ERR(const void *ptr)
{
	/* Meaningful only once IS_ERR has said yes; for a real object it is just the address. */
	return (long)ptr;
}
static inline int IS_ERR(const void *ptr)
{
	/* Error numbers -4095 to -1 land in the topmost 4095 addresses, where no object lies. -12 as
	   unsigned long is above the bound and counts as an error; NULL is 0 and does not, so it needs
	   its own test. */
	return (unsigned long)ptr >= (unsigned long)-MAX_ERRNO;
}

/* Memory */
#define GFP_KERNEL 0
void *kmalloc(size_t size, int flags);
/* Unlike kmalloc, returns zeroed memory, as in the kernel. */
void *kzalloc(size_t size, int flags);
void kfree(const void *ptr);

/* User memory: a bad range is reported, never touched. */
#define VERIFY_READ 0
#define VERIFY_WRITE 1
int sim_access_ok(const void *addr, unsigned long size);
/* The type is dropped, so VERIFY_READ and VERIFY_WRITE lead to the same check. */
#define access_ok(type, addr, size) sim_access_ok((const void *)(addr), (unsigned long)(size))
/* As in the kernel, both copies return the number of bytes not copied: 0 is success, not a count
   of bytes moved. */
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);

/* Time, on the simulator's scaled clock */
void msleep(unsigned int msecs);
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);
void do_gettimeofday(struct timeval *tv);

/* Modules */
struct module {
	const char *name;
};
extern struct module sim_this_module;
#define THIS_MODULE (&sim_this_module)
/* The attribute keeps the otherwise unreferenced string in the object file. The text must be a
   literal, since it is joined to "license=". */
#define MODULE_LICENSE(text)                                                                       \
	__attribute__((used)) static const char sim_modinfo_license[] = "license=" text
#define MODULE_DESCRIPTION(text)                                                                   \
	__attribute__((used)) static const char sim_modinfo_description[] = "description=" text
#define MODULE_VERSION(text)                                                                       \
	__attribute__((used)) static const char sim_modinfo_version[] = "version=" text
#define MODULE_AUTHOR(text)
/* Wraps the module's own, usually static, entry function in an external one with a fixed name that
   code outside the file can call. The fixed name allows only one module per linked program. */
#define module_init(fn)                                                                            \
	int sim_module_entry_init(void);                                                           \
	int sim_module_entry_init(void)                                                            \
	{                                                                                          \
		return fn();                                                                       \
	}
#define module_exit(fn)                                                                            \
	void sim_module_entry_exit(void);                                                          \
	void sim_module_entry_exit(void)                                                           \
	{                                                                                          \
		fn();                                                                              \
	}

/* Character devices */
#define MINORBITS 20
#define MINORMASK ((1U << MINORBITS) - 1)
#define MAJOR(dev) ((unsigned int)((dev) >> MINORBITS))
#define MINOR(dev) ((unsigned int)((dev)&MINORMASK))
/* The major number sits above 20 minor bits: MKDEV(250, 3) is 262144003, and MAJOR and MINOR give
   back 250 and 3. The cast comes before the shift so that it is done in dev_t's width. glibc's
   major() and minor() use another layout and must not be mixed with these. */
#define MKDEV(ma, mi) (((dev_t)(ma) << MINORBITS) | (dev_t)(mi))

struct inode {
	dev_t i_rdev;
};

struct file {
	loff_t f_pos;
	unsigned int f_flags;
	/* Free for the driver's own per-open state, usually set in open and read by the later
	   operations. */
	void *private_data;
};

struct file_operations {
	struct module *owner;
	loff_t (*llseek)(struct file *, loff_t, int);
	ssize_t (*read)(struct file *, char __user *, size_t, loff_t *);
	ssize_t (*write)(struct file *, const char __user *, size_t, loff_t *);
	/* The last argument is a plain value or a user address, depending on the command; an address
	   must go through the user-copy functions. */
	long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
	int (*open)(struct inode *, struct file *);
	int (*release)(struct inode *, struct file *);
};

int alloc_chrdev_region(dev_t *dev, unsigned int baseminor, unsigned int count, const char *name);
void unregister_chrdev_region(dev_t from, unsigned int count);

struct cdev {
	struct module *owner;
	const struct file_operations *ops;
	dev_t dev;
	unsigned int count;
};
void cdev_init(struct cdev *cdev, const struct file_operations *fops);
int cdev_add(struct cdev *cdev, dev_t dev, unsigned int count);
void cdev_del(struct cdev *cdev);

/* "class" is a keyword of C++, which the shim itself is written in. */
#ifdef __cplusplus
#define SIM_CLASS sim_kclass
#else
/* C sources see the kernel's own name and C++ another one. The functions still link, because their
   C linkage leaves struct names out of the symbols. */
#define SIM_CLASS class
#endif
struct SIM_CLASS;
struct device;
/* In the kernel a failure here comes back as an error pointer, so callers test with IS_ERR and not
   for NULL. */
struct SIM_CLASS *class_create(struct module *owner, const char *name);
void class_destroy(struct SIM_CLASS *cls);
struct device *device_create(struct SIM_CLASS *cls, struct device *parent, dev_t devt,
			     void *drvdata, const char *fmt, ...)
	__attribute__((format(printf, 5, 6)));
void device_destroy(struct SIM_CLASS *cls, dev_t devt);

/* The FPGA register window */
struct resource {
	unsigned long start;
	/* By kernel convention the last address inside the region, so the size is end - start + 1. */
	unsigned long end;
	const char *name;
};
struct resource *request_mem_region(unsigned long start, unsigned long n, const char *name);
void release_mem_region(unsigned long start, unsigned long n);
void __iomem *ioremap(unsigned long phys, unsigned long size);
void __iomem *ioremap_nocache(unsigned long phys, unsigned long size);
void iounmap(volatile void __iomem *addr);
unsigned int ioread16(const volatile void __iomem *addr);
void iowrite16(u16 value, volatile void __iomem *addr);
u16 readw(const volatile void __iomem *addr);
void writew(u16 value, volatile void __iomem *addr);

/* Locks */
struct mutex {
	pthread_mutex_t lock;
};
/* Initialised at compile time, so such a mutex needs no mutex_init; one inside allocated memory
   does. */
#define DEFINE_MUTEX(name) struct mutex name = {PTHREAD_MUTEX_INITIALIZER}
void mutex_init(struct mutex *lock);
void mutex_lock(struct mutex *lock);
/* A result other than 0 means the lock was not taken, and the caller must not unlock it. */
int mutex_lock_interruptible(struct mutex *lock);
void mutex_unlock(struct mutex *lock);

#ifdef __cplusplus
}
#endif

#endif
