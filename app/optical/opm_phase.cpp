/*
 * Computes the phase steps as a repeating ramp, packs them in pairs into 16-bit words and writes
 * these to consecutive registers.
 */
#include "app/optical/opm_phase.h"

#include "app/optical/opm_registers.h"

namespace
{

constexpr UCHAR kSamplingCycle = 210;

} // namespace

void CalShiftPhase4_90(UCHAR iCycle, UCHAR *buf)
{
    if (buf == nullptr || iCycle == 0)
        return;
    // For cycle 210, fTemp is about 39.68 and fTemp2 about 9.84. The ramp factor runs from -8 to
    // 7, giving -78 to 68 after truncation; even cycle 255 stays within a signed char.
    const float fTemp = static_cast<float>(25000.0 / (3 * iCycle));
    const float fTemp2 = static_cast<float>(6250.0 / fTemp * 0.0625);
    for (int i = OPM_PHASE_STEPS - 1; i >= 0; i--) {
        const int iStep = ((OPM_PHASE_STEPS - 1 - i) & 15) - 8;
        buf[i] = static_cast<UCHAR>(static_cast<signed char>(static_cast<int>(iStep * fTemp2)));
    }
}

int OPMSetPhase(void)
{
    UCHAR buf[OPM_PHASE_STEPS];
    CalShiftPhase4_90(kSamplingCycle, buf);
    unsigned int uiWords[OPM_PHASE_WORDS];
    // The even step is the low byte: steps 68 and 59 make word 0 0x3b44.
    for (int k = 0; k < OPM_PHASE_WORDS; k++)
        uiWords[k] = buf[2 * k] | (static_cast<unsigned int>(buf[2 * k + 1]) << 8);
    int iSum = 0;
    for (int k = 1; k < OPM_PHASE_WORDS; k++)
        iSum += OPMWriteReg(OPM_PHASE_TABLE_REG + 2 * k, uiWords[k]);
    OPMWriteReg(OPM_PHASE_TABLE_REG, uiWords[0]);
    return iSum;
}
