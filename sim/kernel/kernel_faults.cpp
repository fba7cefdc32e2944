// The faults a test arms in the kernel services, the counters of what the
// module asked for, and the log of its registrations and mappings.
#include "sim/kernel/shim_state.h"

#include <mutex>
#include <vector>

namespace simkernel
{
namespace shim
{

Faults &faults()
{
	static Faults f;
	return f;
}

bool fires(std::atomic<int> &counter)
{
	int n = counter.load();
	while (n > 0) {
		if (counter.compare_exchange_weak(n, n - 1))
			return n == 1;
	}
	return false;
}

bool step_fails(Step step)
{
	return faults().step[static_cast<int>(step)].load();
}

namespace
{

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

} // namespace

void note_call(const std::string &call)
{
	ResourceCalls &r = call_log();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (r.observer) {
		std::string before = r.observer(call);
		if (!before.empty())
			r.calls.push_back(std::move(before));
	}
	r.calls.push_back(call);
}

} // namespace shim

using namespace shim;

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
	r.observer = std::move(observer);
}

} // namespace simkernel
