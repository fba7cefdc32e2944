#include "tests/e2e/stored_record.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/kernel/optic_module.h"

#include <fcntl.h>

namespace e2etest
{

bool ReadStoredRecord(const std::string &root, OPM_TUNING &record, std::string &error)
{
    // The driver's waits are bus timings and write cycles: no need for
    // them to take real time.
    constexpr double kFastClock = 1000.0;
    simplat::setup(root, kFastClock);
    simkernel::install();
    bool read = false;
    if (plat_system(simkernel::kInsmodCommand) != 0) {
        error = "mod_lightio does not load";
    } else {
        const int fd = plat_open("/dev/optic0", O_RDWR);
        read = fd >= 0 && plat_read(fd, &record, sizeof(record)) == sizeof(record);
        if (fd >= 0)
            plat_close(fd);
        if (!read)
            error = "the record cannot be read through /dev/optic0";
    }
    simplat::teardown();
    return read;
}

} // namespace e2etest
