/*
 * Two independent checks over FPGA registers: one decodes the DDR status bits, the other sets a
 * tone value and then starts the speaker.
 */
#include "app/mainboard/fpga_checks.h"

#include "app/optical/opm_registers.h"

#include <cstdio>

namespace
{
constexpr unsigned int kDdrStatusReg = 0x30000032u;
constexpr unsigned int kSpeakerToneReg = 0x30000084u;
constexpr unsigned int kSpeakerStartReg = 0x30000082u;
} // namespace

bool FpgaDdrGood(unsigned int *puiStatus)
{
    // Starts at 0 so that a read which stores nothing leaves the ready bit clear and the check
    // fails.
    unsigned int uiInput = 0;
    read_opt_reg(opticFD, kDdrStatusReg, &uiInput);
    if (puiStatus != nullptr)
        *puiStatus = uiInput;
    // Example: 0x1 passes, 0x3 is ready but with the error bit set and fails, 0x0 fails.
    const unsigned int uiReady = uiInput & 0x1;
    const unsigned int uiError = (uiInput >> 1) & 0x1;
    printf("iInput = %04x\n", uiInput);
    printf("tmp1 = %04x\n", uiReady);
    printf("tmp2 = %04x\n", uiError);
    return uiReady == 1 && uiError == 0;
}

int SpeakerCheck()
{
    printf("opticFD = %d\n", opticFD);
    OPMWriteReg(kSpeakerToneReg, 0x2800);
    OPMWriteReg(kSpeakerStartReg, 1);
    return 0;
}
