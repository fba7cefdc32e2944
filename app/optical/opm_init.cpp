/*
 * Brings the optical hardware to its standby state in one fixed sequence. The kernel modules and
 * the bitstream come before the device is opened, and the register writes come after it, because
 * they go through opticFD. The pauses between the steps are part of the sequence.
 */
#include "app/optical/opm_init.h"

#include "app/optical/fpga_load.h"
#include "app/optical/log_table.h"
#include "app/optical/opm_phase.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_temperature.h"
#include "app/optical/opm_tuning_io.h"
#include "gui/thread.h"
#include "platform/platform.h"

#include <fcntl.h>

namespace
{

// The laser control takes its standby value only after the start value
// has settled.
constexpr U16 kLaserStartCtrl = 0x50;
constexpr unsigned int kLaserStandbyCtrl = 0x40;
constexpr U16 kAmpStartCtrl = 0x6000;
constexpr unsigned int kCtrlOutIdle = 0x7f8;

// The command's result is dropped, so start-up goes on whether or not the module was loaded.
void LoadKernelModule(const char *strName)
{
    char strCommand[96];
    snprintf(strCommand, sizeof(strCommand), "insmod /lib/modules/2.6.30/%s.ko", strName);
    plat_system(strCommand);
}

void ProgramStartValues()
{
    // The APD starts at the code its tuning pairs with 25 V, its lowest target, and VDD at the one
    // paired with 3.0 V, its highest.
    OPMSetApd(0x1b0);
    OPMSetVdd(0x810);
    OPMSetApdBias(0x600);
    // The shadow is set before the amplifier setters below run, since they rebuild the whole
    // register from it and would otherwise lose the 0x6000 bits.
    CurrCtrl0 = kAmpStartCtrl;
    OPMWriteReg(OPM_AMP_CTRL_REG, CurrCtrl0);
    CurrCtrl1 = kLaserStartCtrl;
    OPMWriteReg(OPM_LASER_CTRL_REG, CurrCtrl1);
    MsecSleep(500);
    // This write bypasses the shadow: CurrCtrl1 stays at 0x50, and a later OPMSetWaveLen builds on
    // that value.
    OPMWriteReg(OPM_LASER_CTRL_REG, kLaserStandbyCtrl);
    OPMSetFrontAmp(FrontAmpCode[0]);
    OPMSetResistorAmp(ResistorCode[0]);
    OPMSetAtt0(0x500);
    OPMSetAtt1(0x400);
    OPMWriteReg(FPGA_CTRLOUT_REG, kCtrlOutIdle);
    MsecSleep(1000);
}

} // namespace

S32 OPMTestInit(void)
{
    LoadKernelModule("mod_fpgaload");
    MsecSleep(100);
    GetFpgaVersion();
    fpga_init(cFpgaFileName);
    LoadKernelModule("mod_keyscan");
    LoadKernelModule("mod_lightio");

    opticFD = plat_open(OPTIC_DEVICE_PATH, O_RDWR);
    if (opticFD < 0) {
        puts("open optic failed");
        return OPM_DEVICE_OPEN_FAILED;
    }
    GetOpmTunning();
    float fTemp = 0.0f;
    GetOpmTemperature(opticFD, &fTemp);
    printf("Temperature =%f\n", fTemp);

    ProgramStartValues();
    const S32 iRet = OPMWriteReg(OPM_ACQ_SETUP_19_REG, 0);
    MsecSleep(10);
    OPMSetPhase();
    MsecSleep(10);
    LogTableCreat();
    return iRet;
}
