/*
 * Writes each analogue control through OPMWriteReg. The DAC setters replace a whole register,
 * while the amplifier and wavelength setters change their own bits in a shadow and write that out,
 * without reading the register back.
 */
#include "app/optical/opm_setters.h"

#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"

U16 CurrCtrl0;
U16 CurrCtrl1;

const U16 FrontAmpCode[4] = {0, 1, 3, 7};
const U16 ResistorCode[4] = {0, 1, 2, 3};

namespace
{

constexpr U16 kFrontAmpBits = 0x0007;
constexpr U16 kResistorBits = 0x0300;
constexpr U16 kWaveLenBits = 0x00c0;

S32 SetRegister(unsigned int addr, unsigned int value)
{
    return OPMWriteReg(addr, value) == 0 ? OPM_OK : OPM_REG_WRITE_FAILED;
}

// A value that is too large wraps instead of saturating: 0x1005 would write 0x005. Callers that
// step a code must therefore limit it themselves.
S32 SetDac(unsigned int addr, U16 value)
{
    return SetRegister(addr, value & OPM_DAC_MASK);
}

} // namespace

S32 OPMSetApd(U16 value)
{
    return SetDac(OPM_APD_REG, value);
}
S32 OPMSetVdd(U16 value)
{
    return SetDac(OPM_VDD_REG, value);
}
S32 OPMSetApdBias(U16 value)
{
    return SetDac(OPM_APD_BIAS_REG, value);
}
S32 OPMSetAtt0(U16 value)
{
    return SetDac(OPM_ATT0_REG, value);
}
S32 OPMSetAtt1(U16 value)
{
    return SetDac(OPM_ATT1_REG, value);
}

S32 OPMSetFrontAmp(U16 value)
{
    // From 0x6000, code 7 gives 0x6007, and resistor code 2 after it gives 0x6207. The shadow
    // keeps the new bits even when the write fails.
    CurrCtrl0 = static_cast<U16>((CurrCtrl0 & ~kFrontAmpBits) | (value & kFrontAmpBits));
    return SetRegister(OPM_AMP_CTRL_REG, CurrCtrl0);
}

S32 OPMSetResistorAmp(U16 value)
{
    CurrCtrl0 = static_cast<U16>((CurrCtrl0 & ~kResistorBits) | ((value & 3) << 8));
    return SetRegister(OPM_AMP_CTRL_REG, CurrCtrl0);
}

S32 OPMSetWaveLen(U16 value)
{
    // Only the low byte of the shifted code lands, so values above 3 lose
    // their high bits rather than touching the laser bits above 7.
    CurrCtrl1 = static_cast<U16>((CurrCtrl1 & ~kWaveLenBits) | ((value << 6) & 0xff));
    return SetRegister(OPM_LASER_CTRL_REG, CurrCtrl1);
}
