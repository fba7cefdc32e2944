/* The shared headers compiled as C, as the driver compiles them. */
#include "crc32c.h"
#include "opm_tuning.h"
#include "optic_ioctl.h"

size_t c_sizeof_opm_tuning(void)
{
    return sizeof(OPM_TUNING);
}

size_t c_offsetof_offset_point(void)
{
    return offsetof(OPM_TUNING, OffsetPoint);
}

unsigned long c_read_reg_request(void)
{
    return OPT_IOC_READ_REG;
}

uint32_t c_crc32c(const void *data, size_t length)
{
    return crc32c(data, length);
}
