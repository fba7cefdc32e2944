// The kernel services mod_lightio uses, in user space. The module's own .c
// files are compiled against include/sim_kapi.h and linked with this file.
#include "sim/kernel/sim_kernel.h"
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/sim_iomem.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Runs a kernel module's C code in user space by providing the kernel calls it uses as plain C
// functions. Opens that arrive through the simulated platform are forwarded to the module's file
// operations, and its register accesses go to the attached callbacks. Allocations, user copies and
// the registration steps first ask whether a test armed a fault, and registrations are logged in
// order. The state sits in function-local statics, built at first use. The simkernel functions at
// the end are the outside's way in: they read the logs and counters and arm the faults.
#define SHIM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Clang answers through __has_feature and GCC defines this macro. Where both apply, the repeated
// definition is identical and therefore allowed.
#define SHIM_ASAN 1
#endif
#ifdef SHIM_ASAN
#include <sanitizer/asan_interface.h>
#endif

struct module sim_this_module = {"mod_lightio"};

namespace
{

// ---------------------------------------------------------------- log

struct LogState {
	// Guards all the fields below, the stdio handle included, so that lines from several threads
	// do not mix in the file.
	std::mutex mutex;
	// Text after the last newline, held until a later printk completes it.
	std::string open_line;
	std::vector<std::string> lines;
	FILE *file = nullptr;
	std::string file_path;
	bool echo = false;
	bool capture = true;
};

LogState &log_state()
{
	static LogState s;
	return s;
}

// The test suites produce millions of debug lines; the oldest go first.
constexpr size_t kMaxLines = 400000;

// Each newline found completes one line, and the rest waits. For example, "reg" followed by "
// ok\nnext" yields the line "reg ok" and keeps "next" pending.
void log_append(const char *text)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.open_line += text;
	size_t start = 0;
	for (;;) {
		const size_t nl = s.open_line.find('\n', start);
		if (nl == std::string::npos)
			break;
		std::string line = s.open_line.substr(start, nl - start);
		if (s.file != nullptr) {
			fputs(line.c_str(), s.file);
			fputc('\n', s.file);
		}
		if (s.echo)
			fprintf(stderr, "[kernel] %s\n", line.c_str());
		if (s.capture) {
			// Removing half at a time makes the shift of the remaining lines rare. A full store of
			// 400000 shrinks to 200000 before the new line is added.
			if (s.lines.size() >= kMaxLines)
				s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 2);
			// Moved from, so this has to come after the file and stderr writes that still use the
			// line.
			s.lines.push_back(std::move(line));
		}
		start = nl + 1;
	}
	s.open_line.erase(0, start);
	// Flushed on every call, so the file is up to date even if the process dies right afterwards.
	if (s.file != nullptr)
		fflush(s.file);
}

// ---------------------------------------------------------------- faults

struct Faults {
	// Countdowns: 0 is disarmed, and n makes the nth call from now fail.
	std::atomic<int> kmalloc_in{0};
	std::atomic<int> user_copy_in{0};
	// Indexed by the integer value of Step, so a new step with a value of 6 or more needs a larger
	// array.
	std::atomic<bool> step[6] = {};
	// Successful allocations minus frees; kmalloc and kfree keep it in balance.
	std::atomic<long> live{0};
	// Sums the time the module asked for, not the time that really passed at the current clock
	// speed.
	std::atomic<uint64_t> waited_us{0};
	std::atomic<uint64_t> udelays{0};
};

Faults &faults()
{
	static Faults f;
	return f;
}

// Counts down an armed fault; true when this call is the one to fail.
bool fires(std::atomic<int> &counter)
{
	// Armed with 3, two calls take it to 2 and then 1 and return false; the third takes it to 0
	// and returns true, after which the fault is spent. The exchange reloads n when it fails, so
	// threads racing here each take a different number and exactly one of them gets the failure.
	int n = counter.load();
	while (n > 0) {
		if (counter.compare_exchange_weak(n, n - 1))
			return n == 1;
	}
	return false;
}

// Unlike a countdown this does not wear off: the step keeps failing until fail_step or
// clear_faults turns it off.
bool step_fails(simkernel::Step step)
{
	return faults().step[static_cast<int>(step)].load();
}

// The registrations and mappings the module made and gave back, in order.
struct ResourceCalls {
	std::mutex mutex;
	std::vector<std::string> calls;
	simkernel::ResourceObserver observer;
};

ResourceCalls &call_log()
{
	static ResourceCalls r;
	return r;
}

void note_call(const std::string &call)
{
	ResourceCalls &r = call_log();
	std::lock_guard<std::mutex> lock(r.mutex);
	// The observer runs under the log's mutex, so it must not call back into anything that notes a
	// call or reads the log. A text it returns is stored before the call that triggered it.
	if (r.observer) {
		std::string before = r.observer(call);
		if (!before.empty())
			r.calls.push_back(std::move(before));
	}
	r.calls.push_back(call);
}

// An acquisition: its name, with " failed" when it failed.
template <typename T> T noted(const char *call, T result, bool ok)
{
	// Logs "cdev_add" on success or "cdev_add failed" otherwise, and passes the result through so
	// that callers can use it in their return statement.
	note_call(ok ? std::string(call) : std::string(call) + " failed");
	return result;
}

// ---------------------------------------------------------------- character devices

struct CdevEntry {
	const struct file_operations *ops = nullptr;
	dev_t dev = 0;
	// Calls into the module hold it shared; cdev_del waits for them.
	std::shared_mutex gate;
	// Goes from true to false once, under the exclusive gate. Callers must test it after taking
	// the gate, or the module could go away between the test and the call.
	bool live = true;
};

struct CharDevices {
	std::mutex mutex;
	std::map<dev_t, std::shared_ptr<CdevEntry>> cdevs;
	std::map<dev_t, std::string> nodes; // device number -> instrument path
	// Only majors are tracked; minors and the count asked for play no part.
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
	// The copied pointer keeps the entry alive after the mutex is released, even if cdev_del runs
	// next.
	return it == c.cdevs.end() ? nullptr : it->second;
}

// A negative driver code becomes -1 with errno set to its magnitude.
template <typename T> T to_libc(T ret)
{
	// A module result of -EINVAL turns into errno EINVAL and -1, while a byte count such as 16 is
	// returned unchanged.
	if (ret < 0) {
		errno = static_cast<int>(-ret);
		return -1;
	}
	return ret;
}

// One open of a device node. It owns the inode and file structures the module sees, so
// private_data set by the module's open is there for each later call on the same file. Each
// forwarded call takes the gate shared, tests live, and only then uses the operations.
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

	// Kept out of the constructor so that a refusal can be returned. The code stays negative here,
	// because ShimNode::open has to close the descriptor before it sets errno.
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
		// A removed device gives ENODEV, while a live one without this operation gives EINVAL.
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
		// ENOTTY is the usual answer for a device that does not know an ioctl.
		if (cdev_->ops->unlocked_ioctl == nullptr)
			return to_libc(-ENOTTY);
		// the system call passes the request as an unsigned int
		const long ret =
			cdev_->ops->unlocked_ioctl(&file_, static_cast<unsigned int>(request),
						   reinterpret_cast<unsigned long>(arg));
		// The module returns a long but the system call an int, so the value is narrowed before
		// its sign is tested.
		return to_libc(static_cast<int>(ret));
	}

	void *mmap(void *, size_t, int, int, off_t) override
	{
		// Mapping the device is refused here and the module is not asked.
		errno = ENODEV;
		return MAP_FAILED;
	}

	// Calls release with the same inode and file that open received, but only while the device is
	// live. The inner scope drops the gate before the base close.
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
		// The node stores just a number, so the lookup at each open decides whether a device is
		// behind it. The node and the cdev can therefore come and go independently.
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
			// Names the base class to bypass ShimFile::close, which would call release for an open
			// the module refused.
			file->OpenFile::close();
			// Set last, because the close above may overwrite errno.
			errno = -ret;
			return nullptr;
		}
		return file;
	}

      private:
	dev_t dev_;
};

// ---------------------------------------------------------------- register windows

struct Mapping {
	char *cookie = nullptr; // an address range nobody else uses; never dereferenced
	unsigned long size = 0;
	unsigned long phys = 0;
	const struct sim_iomem_ops *ops = nullptr;
	void *ctx = nullptr;
};

// Slots are reused after iounmap, so this limits the windows mapped at one time; a fifth ioremap
// fails.
constexpr int kMaxMappings = 4;

struct IoState {
	std::mutex mutex;
	// The callbacks and context for the next ioremap; existing windows hold their own copies.
	const struct sim_iomem_ops *ops = nullptr;
	void *ctx = nullptr;
	// Atomic so that register accesses can search without the mutex. Writers still take it, which
	// keeps two ioremap calls from choosing the same slot.
	std::atomic<Mapping *> maps[kMaxMappings] = {};
	std::vector<std::pair<unsigned long, unsigned long>> regions;
};

IoState &io()
{
	static IoState s;
	return s;
}

[[noreturn]] void outside_window(const volatile void *addr)
{
	// No value could sensibly be returned for such an address, so the process stops at the access
	// itself.
	fprintf(stderr, "kernel shim: I/O access at %p outside every mapped register window\n",
		const_cast<const void *>(addr));
	abort();
}

const Mapping &mapping_of(const volatile void *addr, unsigned long &offset)
{
	const char *p = static_cast<const char *>(const_cast<const void *>(addr));
	IoState &s = io();
	for (auto &slot : s.maps) {
		const Mapping *m = slot.load(std::memory_order_acquire);
		// The whole 16-bit access has to fit. In a window of 16 bytes offset 14 is the last one
		// accepted, since 14 + 2 = 16; offset 15 is not.
		if (m != nullptr && p >= m->cookie && p + 2 <= m->cookie + m->size) {
			offset = static_cast<unsigned long>(p - m->cookie);
			return *m;
		}
	}
	outside_window(addr);
}

// ---------------------------------------------------------------- time

void spin_until(uint64_t target_us)
{
	// Busy-waits on the platform's clock and returns at once if the target has already passed.
	while (plat_monotonic_us() < target_us) {
	}
}

uint64_t real_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Seconds are widened before the multiplication, which would overflow a 32-bit time type after
	// a few seconds.
	return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Spins for a real duration shorter than the scaled clock's microsecond.
void spin_real_ns(double ns)
{
	if (ns < 40.0) // less than reading the clock costs
		return;
	// The fraction of a nanosecond is dropped. The end is fixed before the loop, so time spent
	// reading the clock counts towards the wait.
	const uint64_t end = real_ns() + static_cast<uint64_t>(ns);
	while (real_ns() < end) {
	}
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- console

int printk(const char *fmt, ...)
{
	char small[512];
	va_list ap;
	va_start(ap, fmt);
	const int n = vsnprintf(small, sizeof(small), fmt, ap);
	va_end(ap);
	if (n < 0)
		return n;
	// The result is the full length without the terminator: 511 characters fit into the buffer,
	// while 512 need the second pass.
	if (static_cast<size_t>(n) < sizeof(small)) {
		log_append(small);
		return n;
	}
	std::vector<char> big(static_cast<size_t>(n) + 1);
	// A va_list cannot be reused after vsnprintf has read it, hence the second va_start.
	va_start(ap, fmt);
	vsnprintf(big.data(), big.size(), fmt, ap);
	va_end(ap);
	log_append(big.data());
	return n;
}

// ---------------------------------------------------------------- memory

void *kmalloc(size_t size, int flags)
{
	(void)flags;
	if (fires(faults().kmalloc_in))
		return nullptr;
	// A request for 0 bytes still gets a pointer of its own, so null always means failure to the
	// caller.
	void *p = malloc(size == 0 ? 1 : size);
	if (p != nullptr)
		faults().live++;
	return p;
}

void *kzalloc(size_t size, int flags)
{
	// Going through kmalloc means that zeroed allocations use up the same countdown and count as
	// live too.
	void *p = kmalloc(size, flags);
	if (p != nullptr)
		memset(p, 0, size);
	return p;
}

void kfree(const void *ptr)
{
	// Freeing null is allowed and must not lower the live count, as no allocation raised it.
	if (ptr == nullptr)
		return;
	faults().live--;
	free(const_cast<void *>(ptr));
}

// ---------------------------------------------------------------- user memory

int sim_access_ok(const void *addr, unsigned long size)
{
	// the user part of the address space: x86-64's; a 32-bit process may
	// have nearly all of its 4 GiB (under a 64-bit kernel or qemu-arm)
#if UINTPTR_MAX > 0xffffffffU
	const unsigned long task_size = 0x00007ffffffff000UL;
#else
	const unsigned long task_size = 0xfffff000UL;
#endif
	const auto a = reinterpret_cast<unsigned long>(addr);
	// Testing size first keeps the subtraction from wrapping. With the 32-bit limit 0xfffff000 and
	// a size of 0x1000, the highest address accepted is 0xffffe000. This checks the range only,
	// not whether anything is mapped there.
	return size <= task_size && a <= task_size - size;
}

// The same checked copy where process_vm_readv/writev are missing (qemu-arm
// has none): through a pipe, whose write checks the source and whose read
// checks the destination, one page of the user range at a time so that a
// copy stops where the user range stops being mapped.
static unsigned long pipe_copy(void *to, const void *from, unsigned long n, bool to_user)
{
	struct Pipe {
		int fd[2] = {-1, -1};
		Pipe()
		{
			if (pipe2(fd, O_CLOEXEC) != 0)
				fd[0] = fd[1] = -1;
		}
		~Pipe()
		{
			if (fd[0] >= 0) {
				close(fd[0]);
				close(fd[1]);
			}
		}
	};
	// One pipe per thread, so that copies running at the same time cannot read each other's bytes;
	// it is closed when the thread ends.
	thread_local Pipe p;
	const unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
	const auto user = reinterpret_cast<uintptr_t>(to_user ? to : from);
	unsigned long done = 0;
	char scratch[4096];

	// Returning n reports that nothing was copied. A chunk can be as long as a page, and scratch
	// must be able to take a whole chunk when the pipe has to be emptied.
	if (p.fd[0] < 0 || page > sizeof(scratch))
		return n;
	while (done < n) {
		// Ends each chunk at a page boundary of the user address. With 4096-byte pages, a copy of
		// 0x300 bytes starting at page offset 0xF00 goes as 0x100 and then 0x200 bytes.
		const unsigned long chunk = std::min(n - done, page - (user + done) % page);
		const ssize_t in = write(p.fd[1], static_cast<const char *>(from) + done, chunk);
		if (in <= 0)
			break;
		const ssize_t out =
			read(p.fd[0], static_cast<char *>(to) + done, static_cast<size_t>(in));
		// The destination could not take everything, so the unread bytes are still in this
		// thread's pipe and would come first in its next copy. A failed read returns -1, which
		// counts as 0 bytes taken.
		if (out != in) {
			// nothing left behind for the next copy
			if (read(p.fd[0], scratch,
				 static_cast<size_t>(in - std::max<ssize_t>(out, 0))) < 0)
				return n - done;
			break;
		}
		if (static_cast<unsigned long>(in) != chunk)
			break;
		// Only complete chunks are counted, so a chunk that broke off midway is reported as not
		// copied.
		done += chunk;
	}
	return n - done;
}

// Copies through the kernel, so that an unmapped user address is reported
// as a fault instead of crashing the process. Under AddressSanitizer a
// range it knows to be outside the caller's object counts as unmapped too.
static unsigned long user_copy(void *to, const void *from, unsigned long n, bool to_user)
{
	// Results count the bytes NOT copied, so 0 is full success. An empty copy leaves here before
	// the countdown and does not use up an armed fault.
	if (n == 0)
		return 0;
	// Ahead of the address checks, so copies with a bad address count towards the armed number as
	// well.
	if (fires(faults().user_copy_in))
		return n;
	const void *user = to_user ? to : from;
	if (!sim_access_ok(user, n))
		return n;
#ifdef SHIM_ASAN
	if (__asan_region_is_poisoned(const_cast<void *>(user), n) != nullptr)
		return n;
#endif
	// Both ranges belong to this process. The user side is passed as the remote one, and the call
	// reports a bad range there as an error or a short count instead of raising a signal.
	struct iovec local = {to_user ? const_cast<void *>(from) : to, n};
	struct iovec remote = {const_cast<void *>(user), n};
	const ssize_t done = to_user ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
				     : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
	// Only a missing system call leads to the pipe; other errors mean that nothing was copied.
	if (done < 0 && errno == ENOSYS)
		return pipe_copy(to, from, n, to_user);
	if (done < 0)
		return n;
	return n - static_cast<unsigned long>(done);
}

unsigned long copy_to_user(void *to, const void *from, unsigned long n)
{
	return user_copy(to, from, n, true);
}

unsigned long copy_from_user(void *to, const void *from, unsigned long n)
{
	// If 30 of 100 bytes are left over, bytes 70 to 99 of the destination are cleared, so the
	// module does not work on stale memory.
	const unsigned long left = user_copy(to, from, n, false);
	// as the kernel does: what could not be copied reads as zeros
	if (left != 0)
		memset(static_cast<char *>(to) + (n - left), 0, left);
	return left;
}

// ---------------------------------------------------------------- time

// A line change waits a few microseconds: a spin of 1/N of that at clock
// speed N (a real sleep costs some 50 us whatever is asked). The spin runs
// on the real clock in nanoseconds, because at high speeds the wait is far
// below the scaled clock's one-microsecond step.
void udelay(unsigned long usecs)
{
	// Counted before waiting and in the module's own units, so the totals do not depend on the
	// clock speed. At speed 10 a wait of 5 us spins for 5 * 1000 / 10 = 500 ns; at speed 200 it
	// would be 25 ns, which spin_real_ns skips.
	faults().waited_us += usecs;
	faults().udelays++;
	if (simplat::clock_is_counting())
		plat_sleep_us(usecs);
	else
		spin_real_ns(static_cast<double>(usecs) * 1000.0 / simplat::clock_speed());
}

void mdelay(unsigned long msecs)
{
	// Counts as one short delay, whatever its length.
	udelay(msecs * 1000);
}

void msleep(unsigned int msecs)
{
	// Widened first, since 5,000,000 ms is 5,000,000,000 us and no longer fits 32 bits. A wait of
	// 10 ms at speed 100 takes 100 us of real time and spins; at speed 10 it takes 1000 us and
	// sleeps. Unlike udelay, this leaves the count of short delays alone.
	const uint64_t usecs = static_cast<uint64_t>(msecs) * 1000u;
	faults().waited_us += usecs;
	// Short real waits spin on the scaled clock, so that the simulated time
	// surely moves on by the whole wait (the EEPROM's write cycle is timed
	// on it); a timer sleep would cost some 50 us whatever is asked. A
	// counting clock only counts the wait.
	if (!simplat::clock_is_counting() &&
	    static_cast<double>(usecs) / simplat::clock_speed() < 200.0)
		spin_until(plat_monotonic_us() + usecs);
	else
		plat_sleep_us(usecs);
}

void do_gettimeofday(struct timeval *tv)
{
	plat_gettimeofday(tv);
}

// ---------------------------------------------------------------- character devices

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
		// Looking up an unknown major inserts it as false, so majors need no setup. The highest
		// free one wins: 254, then 253, and 254 again once it is given back.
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
	// Clears dev and count as well, so this belongs before cdev_add, never after it.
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
	// Taken from the cdev at this moment; changing cdev->ops later has no effect on the registered
	// device.
	entry->ops = cdev->ops;
	entry->dev = dev;
	CharDevices &c = chardevs();
	std::lock_guard<std::mutex> lock(c.mutex);
	c.cdevs[dev] = entry;
	return noted("cdev_add", 0, true);
}

// Works in two stages: removal from the table makes new opens fail with ENXIO, then the exclusive
// gate waits for calls already inside the module. Once it returns, no file operation of this
// device is running or will start. A file operation must not call it for its own device, as it
// would wait for itself.
void cdev_del(struct cdev *cdev)
{
	std::shared_ptr<CdevEntry> entry;
	{
		CharDevices &c = chardevs();
		std::lock_guard<std::mutex> lock(c.mutex);
		auto it = c.cdevs.find(cdev->dev);
		// An unknown number is ignored and leaves no entry in the call log.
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
	// Accepts what a failed class_create returned, so cleanup code may pass that error pointer on;
	// neither it nor null is logged.
	if (cls != nullptr && !IS_ERR(cls)) {
		note_call("class_destroy");
		delete cls;
	}
}

struct device {
	int unused;
};

// Every successful device_create returns this one object, so the pointer tells success from
// failure but does not identify a device.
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
	// Names longer than 63 characters are cut off to fit.
	vsnprintf(name, sizeof(name), fmt, ap);
	va_end(ap);
	const std::string path = std::string("/dev/") + name;
	{
		CharDevices &c = chardevs();
		std::lock_guard<std::mutex> lock(c.mutex);
		c.nodes[devt] = path;
	}
	// Done after the table's mutex is released, so the platform's registry is not entered with it
	// held.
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
	// Reached only for a number that device_create recorded, so a repeated destroy is neither
	// logged nor passed on.
	note_call("device_destroy");
	simplat::remove_device(path);
}

// ---------------------------------------------------------------- I/O memory

struct resource *request_mem_region(unsigned long start, unsigned long n, const char *name)
{
	(void)name;
	static struct resource granted;
	if (step_fails(simkernel::Step::MemRegion))
		return noted<struct resource *>("request_mem_region", nullptr, false);
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (const auto &r : s.regions) {
		// Ranges that merely touch do not clash: next to a region at 0x2000 of length 0x10, a
		// request at 0x2010 is granted and one at 0x200F refused.
		if (start < r.first + r.second && r.first < start + n)
			return noted<struct resource *>("request_mem_region", nullptr, false);
	}
	s.regions.emplace_back(start, n);
	return noted("request_mem_region", &granted, true);
}

void release_mem_region(unsigned long start, unsigned long n)
{
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (auto it = s.regions.begin(); it != s.regions.end(); ++it) {
		// Start and length must both match the request; a part of a region cannot be released.
		if (it->first == start && it->second == n) {
			note_call("release_mem_region");
			s.regions.erase(it);
			return;
		}
	}
}

// Fails for an armed fault, a size of 0, no attached callbacks or no free slot. It does not check
// that the range was requested with request_mem_region.
void *ioremap(unsigned long phys, unsigned long size)
{
	if (step_fails(simkernel::Step::Ioremap) || size == 0)
		return noted<void *>("ioremap", nullptr, false);
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.ops == nullptr)
		return noted<void *>("ioremap", nullptr, false);
	for (auto &slot : s.maps) {
		if (slot.load() == nullptr) {
			auto *m = new Mapping;
			// Allocated only to obtain a range that no other object occupies, so that an address
			// identifies its window.
			m->cookie = static_cast<char *>(malloc(size));
			m->size = size;
			m->phys = phys;
			m->ops = s.ops;
			m->ctx = s.ctx;
			// Published last: a lookup that sees the pointer also sees the fields set above. The
			// note follows, so an observer already finds the window mapped.
			slot.store(m, std::memory_order_release);
			return noted<void *>("ioremap", m->cookie, true);
		}
	}
	return noted<void *>("ioremap", nullptr, false);
}

void *ioremap_nocache(unsigned long phys, unsigned long size)
{
	return ioremap(phys, size);
}

void iounmap(volatile void *addr)
{
	if (addr == nullptr)
		return;
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (auto &slot : s.maps) {
		Mapping *m = slot.load();
		// Only the exact address that ioremap returned matches; one inside the window is ignored.
		if (m != nullptr && m->cookie == addr) {
			note_call("iounmap");
			// Emptied before the memory is freed, so later lookups miss it. Accesses still running
			// use the Mapping without a lock, so the caller must have finished them.
			slot.store(nullptr, std::memory_order_release);
			free(m->cookie);
			delete m;
			return;
		}
	}
}

unsigned int ioread16(const volatile void *addr)
{
	unsigned long offset = 0;
	const Mapping &m = mapping_of(addr, offset);
	return m.ops->read16(m.ctx, offset);
}

void iowrite16(u16 value, volatile void *addr)
{
	unsigned long offset = 0;
	const Mapping &m = mapping_of(addr, offset);
	m.ops->write16(m.ctx, offset, value);
}

u16 readw(const volatile void *addr)
{
	// Keeps the low 16 bits: 0x12345 would become 0x2345.
	return static_cast<u16>(ioread16(addr));
}

void writew(u16 value, volatile void *addr)
{
	iowrite16(value, addr);
}

void sim_iomem_attach(const struct sim_iomem_ops *ops, void *ctx)
{
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Null callbacks make further ioremap calls fail. Windows already mapped keep the old context,
	// which must stay valid until they are unmapped.
	s.ops = ops;
	s.ctx = ctx;
}

// ---------------------------------------------------------------- locks

void mutex_init(struct mutex *lock)
{
	// Default attributes, so a thread must not lock the same mutex twice.
	pthread_mutex_init(&lock->lock, nullptr);
}

void mutex_lock(struct mutex *lock)
{
	pthread_mutex_lock(&lock->lock);
}

int mutex_lock_interruptible(struct mutex *lock)
{
	pthread_mutex_lock(&lock->lock);
	// The wait cannot be interrupted here, so the module's path for an interrupted lock is not
	// taken.
	return 0;
}

void mutex_unlock(struct mutex *lock)
{
	pthread_mutex_unlock(&lock->lock);
}

} // extern "C"

namespace simkernel
{

std::vector<std::string> log_lines()
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.lines;
}

std::vector<std::string> log_grep(const std::string &text)
{
	std::vector<std::string> found;
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (const auto &line : s.lines) {
		if (line.find(text) != std::string::npos)
			found.push_back(line);
	}
	// The unfinished line is searched too, so a message without its newline yet can be found;
	// log_lines leaves it out.
	if (s.open_line.find(text) != std::string::npos)
		found.push_back(s.open_line);
	return found;
}

bool log_contains(const std::string &text)
{
	return !log_grep(text).empty();
}

void log_clear()
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Clears memory only; what was written to the log file stays there.
	s.lines.clear();
	s.open_line.clear();
}

void set_log_file(const std::string &path)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.file != nullptr)
		fclose(s.file);
	s.file = nullptr;
	s.file_path = path;
	// Appends to an existing file. If opening fails, file remains null and logging goes on without
	// it.
	if (!path.empty())
		s.file = fopen(path.c_str(), "a");
}

void set_log_echo(bool echo)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.echo = echo;
}

void set_log_capture(bool capture)
{
	LogState &s = log_state();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Off stops only the storing of lines in memory; the file and stderr still get them, and lines
	// stored earlier stay.
	s.capture = capture;
}

void fail_kmalloc(int nth)
{
	faults().kmalloc_in.store(nth);
}

void fail_user_copy(int nth)
{
	faults().user_copy_in.store(nth);
}

void fail_step(Step step, bool fail)
{
	faults().step[static_cast<int>(step)].store(fail);
}

void clear_faults()
{
	// Disarms the faults but leaves the live allocations, the waited time and the delay count as
	// they are.
	fail_kmalloc(0);
	fail_user_copy(0);
	for (auto &step : faults().step)
		step.store(false);
}

long live_allocations()
{
	return faults().live.load();
}

uint64_t waited_us()
{
	return faults().waited_us.load();
}

uint64_t short_delays()
{
	return faults().udelays.load();
}

// Returns a copy made under the lock, so the caller can go through it while the module adds more.
std::vector<std::string> resource_calls()
{
	ResourceCalls &r = call_log();
	std::lock_guard<std::mutex> lock(r.mutex);
	return r.calls;
}

void clear_resource_calls()
{
	ResourceCalls &r = call_log();
	std::lock_guard<std::mutex> lock(r.mutex);
	r.calls.clear();
}

void set_resource_observer(ResourceObserver observer)
{
	ResourceCalls &r = call_log();
	std::lock_guard<std::mutex> lock(r.mutex);
	// An empty observer switches observation off.
	r.observer = std::move(observer);
}

bool window_mapped()
{
	// Reads the slots without the mutex, so an observer can ask while ioremap or iounmap holds it.
	for (auto &slot : io().maps) {
		if (slot.load() != nullptr)
			return true;
	}
	return false;
}

} // namespace simkernel
