/*
 * Turns register and sample requests into ioctl calls on the driver, passing the arguments in
 * small structures.
 */
#include "app/optical/opm_registers.h"

#include "include/optic_ioctl.h"
#include "platform/platform.h"

#include <cerrno>

S32 opticFD = -1;

namespace
{

// The cast to 16 bits drops the bus base: 0x30000012 >> 1 is 0x18000009, which leaves index 9.
uint16_t RegisterIndex(unsigned int addr)
{
    return static_cast<uint16_t>(addr >> 1);
}

} // namespace

int read_opt_reg(int fd, unsigned int addr, unsigned int *rd_val)
{
    if (rd_val == nullptr) {
        errno = EFAULT;
        return -1;
    }
    OPTARGUMENT Arg = {RegisterIndex(addr), 0};
    const int iRet = plat_ioctl(fd, OPT_IOC_READ_REG, &Arg);
    // On failure the caller's variable keeps its old value, so the result must be checked before
    // using it.
    if (iRet == 0)
        *rd_val = Arg.usRegValue;
    return iRet;
}

int write_opt_reg(int fd, unsigned int addr, unsigned int *wr_val)
{
    if (wr_val == nullptr) {
        errno = EFAULT;
        return -1;
    }
    OPTARGUMENT Arg = {RegisterIndex(addr), static_cast<uint16_t>(*wr_val)};
    const int iRet = plat_ioctl(fd, OPT_IOC_WRITE_REG, &Arg);
    if (iRet == 0)
        *wr_val = Arg.usRegValue;
    return iRet;
}

int opt_read_data(int fd, unsigned short *data, unsigned short cnt)
{
    OPTARG_DAT Arg = {cnt, data};
    return plat_ioctl(fd, OPT_IOC_READ_DATA, &Arg);
}

// The driver's write-back lands in this function's own copy of the value, so the caller doesn't
// see it.
int OPMWriteReg(unsigned int addr, unsigned int value)
{
    return write_opt_reg(opticFD, addr, &value);
}
