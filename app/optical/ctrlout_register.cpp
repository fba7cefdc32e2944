/*
 * The lock is held from the read through the pause to the write, so a long hold delays every other
 * caller.
 */
#include "app/optical/ctrlout_register.h"

#include "app/optical/opm_registers.h"
#include "gui/thread.h"

#include <mutex>

namespace
{
std::mutex g_CtrlOutLock;
}

int UpdateCtrlOutReg(unsigned int uiClear, unsigned int uiSet, unsigned long ulHoldMsec,
                     unsigned int *pWritten)
{
    std::lock_guard<std::mutex> lock(g_CtrlOutLock);
    unsigned int uiValue = 0;
    if (read_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue) != 0)
        return -1;
    if (ulHoldMsec != 0)
        MsecSleep(ulHoldMsec);
    // Setting wins over clearing: 0x10003 with clear 1 and set 4 becomes 6.
    uiValue = (uiValue & ~uiClear & 0xFFFFu) | uiSet;
    if (pWritten != nullptr)
        *pWritten = uiValue;
    return write_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue) != 0 ? -1 : 0;
}
