/*
 * Keeps the module's tuning record in memory and moves it to and from the driver as one block.
 * ReadStoredTunning fetches it, ChangeOpmTunning alters the working copy, and SaveOpmTunning must
 * follow for the change to reach the driver.
 */
#include "app/optical/opm_tuning_io.h"

#include "app/optical/opm_registers.h"
#include "platform/platform.h"

#include <cstring>

OPM_TUNING cOpmTunning = {
    0x500,
    0x400,
    {0x600, 0x550, 0x550, 0x550},
    {0x810, 0, 0, 0},
    0.0f,
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    0,
};
POPM_TUNING pOpmTunning = &cOpmTunning;

namespace
{

// The set points lie this far below the breakdown code, for the APD
// targets 45, 40, 35, 30 and 25 V.
constexpr uint32_t kApdSetPointOffsets[5] = {15, 45, 145, 455, 1600};

// The console shows the record's 16-bit codes.
unsigned int Low16(uint32_t uiValue)
{
    return uiValue & 0xffffu;
}

void PrintTunning(const OPM_TUNING &Tunning)
{
    // "Initial tuning parameters", in the GBK encoding of the instrument's
    // console.
    puts("***********\xb3\xf5\xca\xbc\xd5\xfb\xb6\xa8\xb2\xce\xca\xfd***********");
    printf("pOpmTunning->iAtt0=%04x\n", Low16(Tunning.iAtt0));
    printf("pOpmTunning->iAtt1=%04x\n", Low16(Tunning.iAtt1));
    for (int i = 0; i < 4; i++)
        printf("pOpmTunning->iVddValue[%d]=%04x\n", i, Low16(Tunning.iVddValue[i]));
    for (int i = 0; i < 6; i++)
        printf("pOpmTunning->iApdVoltage[%d]=%04x\n", i, Low16(Tunning.iApdVoltageSet[i]));
    for (int i = 0; i < 4; i++)
        printf("pOpmTunning->iApdBias[%d]=%04x\n", i, Low16(Tunning.iApdBias[i]));
    for (int i = 0; i < 6; i++)
        printf("pOpmTunning->fTempCoefficient[%d]=%f\n", i, Tunning.fTempCoefficient[i]);
    printf("pOpmTunning->iTemperatureSet=%f\n", Tunning.iTemperatureSet);
    puts("**********************************");
}

} // namespace

bool ReadStoredTunning(void)
{
    // Read into a local first, so that a short read cannot leave the working copy half replaced.
    OPM_TUNING Stored;
    // The descriptor keeps its position between calls; without the seek the read would start where
    // the last transfer ended.
    plat_lseek(opticFD, 0, SEEK_SET);
    if (plat_read(opticFD, &Stored, sizeof(Stored)) != static_cast<ssize_t>(sizeof(Stored)))
        return false;
    *pOpmTunning = Stored;
    return true;
}

void GetOpmTunning(void)
{
    // The result is not needed here: after a failed read the dump shows the values still in use.
    ReadStoredTunning();
    PrintTunning(*pOpmTunning);
}

void SaveOpmTunning(void)
{
    plat_lseek(opticFD, 0, SEEK_SET);
    plat_write(opticFD, pOpmTunning, sizeof(*pOpmTunning));
}

void ChangeOpmTunning(unsigned short ibreakvoltage, float ftemp, float k)
{
    // At 1600 the last set point is exactly 0; a smaller code would wrap around in the unsigned
    // subtraction.
    if (ibreakvoltage < OPM_MIN_BREAK_VOLTAGE) {
        // The comma is the full-width one of the GBK console.
        printf("BreakVoltage is too small\xa3\xacSet Apd Failed! \r\n ");
        return;
    }
    // A breakdown code of 2000 gives the set points 1985, 1955, 1855, 1545 and 400.
    pOpmTunning->iTemperatureSet = ftemp;
    for (int i = 0; i < 5; i++)
        pOpmTunning->iApdVoltageSet[i] = ibreakvoltage - kApdSetPointOffsets[i];
    // The sixth entry has no offset of its own and is cleared.
    pOpmTunning->iApdVoltageSet[5] = 0;
    for (float &fCoefficient : pOpmTunning->fTempCoefficient)
        fCoefficient = k;
}
