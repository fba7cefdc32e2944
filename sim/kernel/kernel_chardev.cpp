// Character devices: the module's registrations, and its device nodes
// served through the simulated platform's device registry, so that the
// application opens "/dev/optic0" as on the instrument.
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/shim_state.h"

#include "platform/sim/sim_platform.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

using simkernel::shim::note_call;
using simkernel::shim::noted;
using simkernel::shim::step_fails;

// Lets module code written against the kernel's character device calls serve opens made by a
// user-space program. The module reserves a number, adds a cdev carrying its operations and
// creates a node; opening the node's path finds the cdev by number and builds a ShimFile, whose
// calls run those operations. Numbers, cdevs and paths share one table under one mutex. Calls into
// the module also hold the cdev's gate shared, so that cdev_del can wait until none is running.
// cdev_init must come before cdev_add, which copies the operations pointer.
struct module sim_this_module = {"mod_lightio"};

namespace
{

// Owned jointly by the table and the open files, so an entry that cdev_del took out of the table
// lives on until the last ShimFile lets go of it.
struct CdevEntry {
	const struct file_operations *ops = nullptr;
	dev_t dev = 0;
	// Calls into the module hold it shared; cdev_del waits for them.
	std::shared_mutex gate;
	// Read under the shared gate, cleared under the exclusive one and never set again: files
	// opened before cdev_del stay dead even if the same number is added anew.
	bool live = true;
};

struct CharDevices {
	std::mutex mutex;
	std::map<dev_t, std::shared_ptr<CdevEntry>> cdevs;
	std::map<dev_t, std::string> nodes; // device number -> instrument path
	std::map<unsigned, bool> majors;
};

CharDevices &chardevs()
{
	static CharDevices c;
	return c;
}

std::shared_ptr<CdevEntry> find_cdev(dev_t dev)
{
	CharDevices &c = chardevs();
	std::lock_guard<std::mutex> lock(c.mutex);
	auto it = c.cdevs.find(dev);
	return it == c.cdevs.end() ? nullptr : it->second;
}

// A negative driver code becomes -1 with errno set to its magnitude.
template <typename T> T to_libc(T ret)
{
	// For -EINVAL errno becomes EINVAL and the result is -1; zero and positive results such as
	// byte counts pass through and leave errno alone.
	if (ret < 0) {
		errno = static_cast<int>(-ret);
		return -1;
	}
	return ret;
}

class ShimFile : public simplat::OpenFile
{
      public:
	ShimFile(int fd, std::shared_ptr<CdevEntry> cdev, dev_t dev, unsigned flags)
	    : OpenFile(fd), cdev_(std::move(cdev))
	{
		inode_.i_rdev = dev;
		file_.f_pos = 0;
		file_.f_flags = flags;
		file_.private_data = nullptr;
	}

	// Hands back the raw negative code, so that ShimNode::open can clean up before it sets errno.
	// The live check catches a cdev_del that came between the table lookup and this call. A module
	// without an open operation accepts the open.
	int open_in_module()
	{
		std::shared_lock<std::shared_mutex> gate(cdev_->gate);
		if (!cdev_->live)
			return -ENXIO;
		return cdev_->ops->open ? cdev_->ops->open(&inode_, &file_) : 0;
	}

	ssize_t read(void *buf, size_t count) override
	{
		std::shared_lock<std::shared_mutex> gate(cdev_->gate);
		if (!cdev_->live || cdev_->ops->read == nullptr)
			return to_libc<ssize_t>(cdev_->live ? -EINVAL : -ENODEV);
		return to_libc(
			cdev_->ops->read(&file_, static_cast<char *>(buf), count, &file_.f_pos));
	}

	ssize_t write(const void *buf, size_t count) override
	{
		std::shared_lock<std::shared_mutex> gate(cdev_->gate);
		if (!cdev_->live || cdev_->ops->write == nullptr)
			return to_libc<ssize_t>(cdev_->live ? -EINVAL : -ENODEV);
		return to_libc(cdev_->ops->write(&file_, static_cast<const char *>(buf), count,
						 &file_.f_pos));
	}

	off_t lseek(off_t offset, int whence) override
	{
		std::shared_lock<std::shared_mutex> gate(cdev_->gate);
		if (!cdev_->live)
			return to_libc<off_t>(-ENODEV);
		if (cdev_->ops->llseek == nullptr)
			return to_libc<off_t>(-ESPIPE);
		return to_libc<off_t>(cdev_->ops->llseek(&file_, offset, whence));
	}

	int ioctl(unsigned long request, void *arg) override
	{
		std::shared_lock<std::shared_mutex> gate(cdev_->gate);
		if (!cdev_->live)
			return to_libc(-ENODEV);
		if (cdev_->ops->unlocked_ioctl == nullptr)
			return to_libc(-ENOTTY);
		// the system call passes the request as an unsigned int
		const long ret =
			cdev_->ops->unlocked_ioctl(&file_, static_cast<unsigned int>(request),
						   reinterpret_cast<unsigned long>(arg));
		return to_libc(static_cast<int>(ret));
	}

	void *mmap(void *, size_t, int, int, off_t) override
	{
		errno = ENODEV;
		return MAP_FAILED;
	}

	// The module's release runs only while the device is live; after cdev_del just the base part
	// of the file is closed. The gate is dropped before that.
	int close() override
	{
		{
			std::shared_lock<std::shared_mutex> gate(cdev_->gate);
			if (cdev_->live && cdev_->ops->release != nullptr)
				cdev_->ops->release(&inode_, &file_);
		}
		return OpenFile::close();
	}

      private:
	std::shared_ptr<CdevEntry> cdev_;
	struct inode inode_ = {};
	struct file file_ = {};
};

class ShimNode : public simplat::Device
{
      public:
	explicit ShimNode(dev_t dev) : dev_(dev)
	{
	}

	std::shared_ptr<simplat::OpenFile> open(int flags) override
	{
		// Looked up anew at each open, so a node created before cdev_add gives ENXIO until the
		// device is added.
		auto cdev = find_cdev(dev_);
		if (!cdev) {
			errno = ENXIO;
			return nullptr;
		}
		const int fd = simplat::reserve_descriptor();
		if (fd < 0)
			return nullptr;
		auto file =
			std::make_shared<ShimFile>(fd, cdev, dev_, static_cast<unsigned>(flags));
		const int ret = file->open_in_module();
		if (ret < 0) {
			// Only the base close: the module refused the open, so its release must not run. errno
			// is set after it because closing may change errno.
			file->OpenFile::close();
			errno = -ret;
			return nullptr;
		}
		return file;
	}

      private:
	dev_t dev_;
};

} // namespace

extern "C" {

int alloc_chrdev_region(dev_t *dev, unsigned int baseminor, unsigned int count, const char *name)
{
	(void)count;
	(void)name;
	if (step_fails(simkernel::Step::ChrdevRegion))
		return noted("alloc_chrdev_region", -EBUSY, false);
	CharDevices &c = chardevs();
	std::lock_guard<std::mutex> lock(c.mutex);
	// dynamic majors are handed out from 254 downwards, as on the instrument
	for (unsigned major = 254; major > 0; major--) {
		// operator[] adds a missing major as false, which means free. The first call gets 254, the
		// next 253, and a major given back is the first choice again if it is the highest free
		// one.
		if (!c.majors[major]) {
			c.majors[major] = true;
			*dev = MKDEV(major, baseminor);
			return noted("alloc_chrdev_region", 0, true);
		}
	}
	return noted("alloc_chrdev_region", -EBUSY, false);
}

void unregister_chrdev_region(dev_t from, unsigned int count)
{
	(void)count;
	note_call("unregister_chrdev_region");
	CharDevices &c = chardevs();
	std::lock_guard<std::mutex> lock(c.mutex);
	c.majors.erase(MAJOR(from));
}

void cdev_init(struct cdev *cdev, const struct file_operations *fops)
{
	memset(cdev, 0, sizeof(*cdev));
	cdev->ops = fops;
}

int cdev_add(struct cdev *cdev, dev_t dev, unsigned int count)
{
	if (step_fails(simkernel::Step::CdevAdd))
		return noted("cdev_add", -EBUSY, false);
	cdev->dev = dev;
	cdev->count = count;
	auto entry = std::make_shared<CdevEntry>();
	entry->ops = cdev->ops;
	entry->dev = dev;
	CharDevices &c = chardevs();
	std::lock_guard<std::mutex> lock(c.mutex);
	c.cdevs[dev] = entry;
	return noted("cdev_add", 0, true);
}

// Taking the entry out of the table first stops new opens; the exclusive gate then waits for
// running calls. The table mutex is released before that wait, so other devices stay usable. It
// must not be called from inside one of the device's own file operations, which hold the gate.
void cdev_del(struct cdev *cdev)
{
	std::shared_ptr<CdevEntry> entry;
	{
		CharDevices &c = chardevs();
		std::lock_guard<std::mutex> lock(c.mutex);
		auto it = c.cdevs.find(cdev->dev);
		if (it == c.cdevs.end())
			return;
		entry = it->second;
		c.cdevs.erase(it);
	}
	note_call("cdev_del");
	// waits for the calls in progress; later ones find the device gone
	std::unique_lock<std::shared_mutex> gate(entry->gate);
	entry->live = false;
}

struct sim_kclass {
	std::string name;
};

struct sim_kclass *class_create(struct module *owner, const char *name)
{
	(void)owner;
	if (step_fails(simkernel::Step::ClassCreate))
		return noted("class_create", static_cast<struct sim_kclass *>(ERR_PTR(-ENOMEM)),
			     false);
	return noted("class_create", new sim_kclass{name}, true);
}

void class_destroy(struct sim_kclass *cls)
{
	if (cls != nullptr && !IS_ERR(cls)) {
		note_call("class_destroy");
		delete cls;
	}
}

struct device {
	int unused;
};

static struct device the_device;

struct device *device_create(struct sim_kclass *cls, struct device *parent, dev_t devt,
			     void *drvdata, const char *fmt, ...)
{
	(void)cls;
	(void)parent;
	(void)drvdata;
	if (step_fails(simkernel::Step::DeviceCreate))
		return noted("device_create", static_cast<struct device *>(ERR_PTR(-ENOMEM)),
			     false);
	char name[64];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(name, sizeof(name), fmt, ap);
	va_end(ap);
	const std::string path = std::string("/dev/") + name;
	{
		CharDevices &c = chardevs();
		std::lock_guard<std::mutex> lock(c.mutex);
		c.nodes[devt] = path;
	}
	// The node keeps only the device number. The path went into the table so that device_destroy,
	// which is given just the number, can find what to remove.
	simplat::add_device(path, std::make_shared<ShimNode>(devt));
	return noted("device_create", &the_device, true);
}

void device_destroy(struct sim_kclass *cls, dev_t devt)
{
	(void)cls;
	std::string path;
	{
		CharDevices &c = chardevs();
		std::lock_guard<std::mutex> lock(c.mutex);
		auto it = c.nodes.find(devt);
		if (it == c.nodes.end())
			return;
		path = it->second;
		c.nodes.erase(it);
	}
	note_call("device_destroy");
	simplat::remove_device(path);
}

} // extern "C"
