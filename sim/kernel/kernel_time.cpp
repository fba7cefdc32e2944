// The module's waits and clock readings, on the simulated instrument's
// scaled clock.
#include "sim/kernel/include/sim_kapi.h"
#include "sim/kernel/shim_state.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <cstdint>
#include <ctime>

using simkernel::shim::faults;

namespace
{

void spin_until(uint64_t target_us)
{
	while (plat_monotonic_us() < target_us) {
	}
}

uint64_t real_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Spins for a real duration shorter than the scaled clock's microsecond.
void spin_real_ns(double ns)
{
	if (ns < 40.0) // less than reading the clock costs
		return;
	const uint64_t end = real_ns() + static_cast<uint64_t>(ns);
	while (real_ns() < end) {
	}
}

} // namespace

extern "C" {

// A line change waits a few microseconds: a spin of 1/N of that at clock
// speed N (a real sleep costs some 50 us whatever is asked). The spin runs
// on the real clock in nanoseconds, because at high speeds the wait is far
// below the scaled clock's one-microsecond step.
void udelay(unsigned long usecs)
{
	faults().waited_us += usecs;
	faults().udelays++;
	if (simplat::clock_is_counting())
		plat_sleep_us(usecs);
	else
		spin_real_ns(static_cast<double>(usecs) * 1000.0 / simplat::clock_speed());
}

void mdelay(unsigned long msecs)
{
	udelay(msecs * 1000);
}

void msleep(unsigned int msecs)
{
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

} // extern "C"
