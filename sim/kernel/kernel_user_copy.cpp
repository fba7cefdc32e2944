// Copies between the module and the calling program's memory, checked the
// way the kernel checks them: a bad user address is a fault, not a crash.
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/shim_state.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHIM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SHIM_ASAN 1
#endif
#ifdef SHIM_ASAN
#include <sanitizer/asan_interface.h>
#endif

using simkernel::shim::faults;
using simkernel::shim::fires;

extern "C" {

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
	thread_local Pipe p;
	const unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
	const auto user = reinterpret_cast<uintptr_t>(to_user ? to : from);
	unsigned long done = 0;
	char scratch[4096];

	if (p.fd[0] < 0 || page > sizeof(scratch))
		return n;
	while (done < n) {
		const unsigned long chunk = std::min(n - done, page - (user + done) % page);
		const ssize_t in = write(p.fd[1], static_cast<const char *>(from) + done, chunk);
		if (in <= 0)
			break;
		const ssize_t out =
			read(p.fd[0], static_cast<char *>(to) + done, static_cast<size_t>(in));
		if (out != in) {
			// nothing left behind for the next copy
			if (read(p.fd[0], scratch,
				 static_cast<size_t>(in - std::max<ssize_t>(out, 0))) < 0)
				return n - done;
			break;
		}
		if (static_cast<unsigned long>(in) != chunk)
			break;
		done += chunk;
	}
	return n - done;
}

// Copies through the kernel, so that an unmapped user address is reported
// as a fault instead of crashing the process. Under AddressSanitizer a
// range it knows to be outside the caller's object counts as unmapped too.
static unsigned long user_copy(void *to, const void *from, unsigned long n, bool to_user)
{
	if (n == 0)
		return 0;
	if (fires(faults().user_copy_in))
		return n;
	const void *user = to_user ? to : from;
	if (!sim_access_ok(user, n))
		return n;
#ifdef SHIM_ASAN
	if (__asan_region_is_poisoned(const_cast<void *>(user), n) != nullptr)
		return n;
#endif
	struct iovec local = {to_user ? const_cast<void *>(from) : to, n};
	struct iovec remote = {const_cast<void *>(user), n};
	const ssize_t done = to_user ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
				     : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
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
	const unsigned long left = user_copy(to, from, n, false);
	// as the kernel does: what could not be copied reads as zeros
	if (left != 0)
		memset(static_cast<char *>(to) + (n - left), 0, left);
	return left;
}

} // extern "C"
