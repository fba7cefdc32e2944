// Control of the kernel shim from the simulator and the tests: the captured
// kernel log, the faults a test can arm in the kernel services, and the
// entry points of the module built against the shim.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
// Defined by module_init/module_exit in the module's own sources.
int sim_module_entry_init(void);
void sim_module_entry_exit(void);
}

namespace simkernel
{

// Every printk, split into lines as the kernel log shows them (level prefix
// kept as written). A line still open (no newline yet) is not included.
std::vector<std::string> log_lines();
// The lines containing `text`, the line still open included (a message
// printed without a newline is seen before the next one closes it).
std::vector<std::string> log_grep(const std::string &text);
bool log_contains(const std::string &text);
void log_clear();
// Appends every line to this host file as well (empty: none).
void set_log_file(const std::string &path);
// Copies every line to standard error (for debugging).
void set_log_echo(bool echo);
// Keeps lines in memory (default); off, lines go only to the file.
void set_log_capture(bool capture);

// Faults in the kernel services. `nth` counts calls from now: 1 fails the
// next call; 0 disarms.
void fail_kmalloc(int nth);
void fail_user_copy(int nth);
enum class Step { ChrdevRegion, ClassCreate, DeviceCreate, CdevAdd, MemRegion, Ioremap };
void fail_step(Step step, bool fail);
void clear_faults();

// Allocations made through kmalloc and not yet freed.
long live_allocations();
// Simulated time the module asked to wait (udelay, mdelay, msleep) since
// the start: on the instrument, the time a bus transaction takes.
uint64_t waited_us();
// Calls of udelay (and mdelay) since the start: the module waits once per
// line change and per line sample, so this counts its line operations.
uint64_t short_delays();

// The registrations, regions and mappings the module acquired (a failed
// attempt with " failed" after the name) and gave back, in order.
std::vector<std::string> resource_calls();
void clear_resource_calls();
// Told each call as it is noted, before it: what it gives back (if not
// empty) is noted just before the call, e.g. a change of the module's own
// state seen since the last call. An empty function: none.
using ResourceObserver = std::function<std::string(const std::string &call)>;
void set_resource_observer(ResourceObserver observer);

// The register window mapped by the module, if any.
bool window_mapped();

} // namespace simkernel
