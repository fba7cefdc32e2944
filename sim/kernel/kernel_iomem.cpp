// I/O memory: the module's region and mappings, its register reads and
// writes dispatched to the simulated register window attached.
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/shim_state.h"
#include "sim/kernel/sim_iomem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

using simkernel::shim::note_call;
using simkernel::shim::noted;
using simkernel::shim::step_fails;

namespace
{

// Gives the module memory regions and register windows whose 16-bit accesses end in callbacks
// instead of hardware. sim_iomem_attach sets the callbacks, ioremap copies them into a Mapping and
// returns the start of a reserved address range, and each read or write finds its Mapping by
// address and passes on the offset. Changes to the state are made under the mutex, while lookups
// only load the atomic slots, so register accesses must have ended before iounmap frees the
// window.
struct Mapping {
	char *cookie = nullptr; // an address range nobody else uses; never dereferenced
	unsigned long size = 0;
	unsigned long phys = 0;
	const struct sim_iomem_ops *ops = nullptr;
	void *ctx = nullptr;
};

constexpr int kMaxMappings = 4;

struct IoState {
	std::mutex mutex;
	const struct sim_iomem_ops *ops = nullptr;
	void *ctx = nullptr;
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
	fprintf(stderr, "kernel shim: I/O access at %p outside every mapped register window\n",
		const_cast<const void *>(addr));
	abort();
}

// Both bytes of the access must lie inside the window: with a size of 0x100, offset 0xFE is
// accepted and 0xFF ends in outside_window. The acquire load pairs with ioremap's release store,
// so a visible Mapping is completely filled in.
const Mapping &mapping_of(const volatile void *addr, unsigned long &offset)
{
	const char *p = static_cast<const char *>(const_cast<const void *>(addr));
	IoState &s = io();
	for (auto &slot : s.maps) {
		const Mapping *m = slot.load(std::memory_order_acquire);
		if (m != nullptr && p >= m->cookie && p + 2 <= m->cookie + m->size) {
			offset = static_cast<unsigned long>(p - m->cookie);
			return *m;
		}
	}
	outside_window(addr);
}

} // namespace

extern "C" {

struct resource *request_mem_region(unsigned long start, unsigned long n, const char *name)
{
	(void)name;
	static struct resource granted;
	if (step_fails(simkernel::Step::MemRegion))
		return noted<struct resource *>("request_mem_region", nullptr, false);
	IoState &s = io();
	std::lock_guard<std::mutex> lock(s.mutex);
	for (const auto &r : s.regions) {
		// Half-open ranges overlap: with 0x1000 to 0x10FF taken, a request starting at 0x10FF is
		// refused and one starting at 0x1100 is granted.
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
		if (it->first == start && it->second == n) {
			note_call("release_mem_region");
			s.regions.erase(it);
			return;
		}
	}
}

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
			m->cookie = static_cast<char *>(malloc(size));
			m->size = size;
			m->phys = phys;
			// Copied at mapping time, so a later sim_iomem_attach affects new windows only and
			// this one keeps its callbacks and context.
			m->ops = s.ops;
			m->ctx = s.ctx;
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
		if (m != nullptr && m->cookie == addr) {
			// Noted while the slot is still set, so an observer run by the note still finds the
			// window mapped.
			note_call("iounmap");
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
	s.ops = ops;
	s.ctx = ctx;
}

} // extern "C"

namespace simkernel
{

// Takes no lock, so it can be called while ioremap or iounmap holds the mutex, as from an
// observer.
bool window_mapped()
{
	for (auto &slot : io().maps) {
		if (slot.load() != nullptr)
			return true;
	}
	return false;
}

} // namespace simkernel
