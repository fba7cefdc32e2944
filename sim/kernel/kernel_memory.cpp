// The module's allocations: counted, and failing when a test armed it.
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/shim_state.h"

#include <cstdlib>
#include <cstring>

using simkernel::shim::faults;
using simkernel::shim::fires;

extern "C" {

void *kmalloc(size_t size, int flags)
{
	(void)flags;
	if (fires(faults().kmalloc_in))
		return nullptr;
	void *p = malloc(size == 0 ? 1 : size);
	if (p != nullptr)
		faults().live++;
	return p;
}

void *kzalloc(size_t size, int flags)
{
	void *p = kmalloc(size, flags);
	if (p != nullptr)
		memset(p, 0, size);
	return p;
}

void kfree(const void *ptr)
{
	if (ptr == nullptr)
		return;
	faults().live--;
	free(const_cast<void *>(ptr));
}

} // extern "C"
