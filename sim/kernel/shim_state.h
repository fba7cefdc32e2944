// What the files of the kernel shim share: the faults a test arms in the
// kernel services with the counters of what the module asked for, and the
// log of the resources it acquired and gave back.
#pragma once

#include "sim/kernel/sim_kernel.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace simkernel
{
namespace shim
{

struct Faults {
	std::atomic<int> kmalloc_in{0};
	std::atomic<int> user_copy_in{0};
	std::atomic<bool> step[6] = {};
	std::atomic<long> live{0};
	std::atomic<uint64_t> waited_us{0};
	std::atomic<uint64_t> udelays{0};
};

Faults &faults();

// Counts down an armed fault; true when this call is the one to fail.
bool fires(std::atomic<int> &counter);
bool step_fails(Step step);

// Notes a registration, region or mapping the module made or gave back.
void note_call(const std::string &call);

// An acquisition: its name, with " failed" when it failed.
template <typename T> T noted(const char *call, T result, bool ok)
{
	note_call(ok ? std::string(call) : std::string(call) + " failed");
	return result;
}

} // namespace shim
} // namespace simkernel
