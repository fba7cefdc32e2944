#include "app/optical/apd_break.h"

#include "app/optical/dark_level.h"
#include "app/optical/fct_log.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_temperature.h"
#include "app/optical/run_flags.h"
#include "app/optical/signal_acquisition.h"
#include "app/optical/frm_apdadj_setinfo.h"
#include "gui/thread.h"

#include <cstdio>

APD_BREAK_PARA *pApd_Break_Para = nullptr;
U32 iATT0 = 800;

namespace
{

// The search starts well below breakdown and 5 codes higher per degree.
constexpr U32 kStartCode = 0x600;
constexpr float kStartCodesPerDegree = 5.0f;

constexpr S32 kDarkLow = 58000;
constexpr S32 kDarkHigh = 63000;
constexpr U32 kAtt0Step = 10;
constexpr U32 kAtt0Top = 0xff0;
constexpr U32 kAtt0Bottom = 0x10;

constexpr int kApdTries = 200;
// The onset of breakdown: the noise above 5 times (and at least 30
// counts), but below 100 times the dark noise; a mean fallen by more than
// 6000 means the code went too far.
constexpr float kOnsetFactor = 5.0f;
constexpr float kLowestOnset = 30.0f;
constexpr float kRunawayFactor = 100.0f;
constexpr S32 kRunawayDrop = 6000;

bool Running()
{
    return iAPDAdjStopFlag != 0;
}

// The temperature, or `fFallback` when it cannot be read.
float ReadTemperature(float fFallback)
{
    float fTemp = fFallback;
    GetOpmTemperature(opticFD, &fTemp);
    return fTemp;
}

U16 StartCode(float fTemp)
{
    const float fOffset = fTemp * kStartCodesPerDegree;
    const U32 uiOffset = fOffset > 0.0f && fOffset < 65536.0f ? static_cast<U32>(fOffset) : 0;
    return static_cast<U16>(kStartCode + uiOffset);
}

// Brings the dark level into its window by ATT0 steps: 0 with the last
// reading in `*pDark` (also when ATT0 reached an end of its range), -1
// when stopped or when the level never landed in the window.
int SettleDarkLevel(DARK_READING *pDark)
{
    for (int iCycle = 1;; iCycle++) {
        if (!Running())
            return -1;
        const S32 iRet = ReadDarkLevel(iATT0, pDark);
        if (iRet != OPM_OK)
            return iRet;
        printf("iATT0 = %d, std1: %5.2f std2: %5.2f mean1: %d mean2: %d\n", static_cast<int>(iATT0),
               pDark->fStd1, pDark->fStd2, pDark->iMean1, pDark->iMean1);
        MsecSleep(500);
        if (pDark->iMean1 > kDarkHigh)
            iATT0 += kAtt0Step;
        else if (pDark->iMean1 < kDarkLow)
            iATT0 -= kAtt0Step;
        if (iATT0 > kAtt0Top) {
            iATT0 = kAtt0Top;
            return 0;
        }
        if (iATT0 < kAtt0Bottom) {
            iATT0 = kAtt0Bottom;
            return 0;
        }
        if (pDark->iMean1 >= kDarkLow && pDark->iMean1 <= kDarkHigh)
            return 0;
        if (iCycle == OPM_DARK_LEVEL_MAX_CYCLES) {
            printf("GetBreakVoltage: dark level %d not within %d to %d after %d ATT0 cycles\n",
                   pDark->iMean1, kDarkLow, kDarkHigh, OPM_DARK_LEVEL_MAX_CYCLES);
            return -1;
        }
    }
}

// Raises the APD code until the dark noise shows the onset of breakdown,
// backing off when it ran away. 0 at the onset or once the tries are used
// up, with the code in `*pApd`; otherwise the code rests and -1 (stopped,
// past the limit) or the acquisition's code.
int FindOnset(const DARK_READING &dark, U16 *pApd)
{
    const float fBase = dark.fStd1;
    float fCur = dark.fStd2;
    U16 usApd = *pApd;
    for (int iTries = kApdTries;
         (fCur <= kOnsetFactor * fBase || fCur >= kRunawayFactor * fBase) && iTries != 0;
         iTries--) {
        if (!Running()) {
            OPMSetApd(OPM_APD_REST);
            return -1;
        }
        const S32 iRet = GetSignalParameter(iATT0);
        if (iRet != OPM_OK) {
            OPMSetApd(OPM_APD_REST);
            return iRet;
        }
        fCur = signalStd;
        const S32 iMean = signalMean;
        char strLine[80];
        snprintf(strLine, sizeof(strLine), "Apd: %x , mean: %d , std: %5.2f ", usApd, iMean, fCur);
        printf("%s\n", strLine);
        FrmApdAdjSetInfo1(strLine);
        if (fCur <= kOnsetFactor * fBase || fCur < kLowestOnset) {
            usApd = static_cast<U16>(usApd + OPM_APD_STEP_UP);
            if (usApd > OPM_APD_LIMIT) {
                OPMSetApd(OPM_APD_REST);
                return -1;
            }
            OPMSetApd(usApd);
        } else if (fCur >= kRunawayFactor * fBase || dark.iMean1 - iMean > kRunawayDrop) {
            usApd = static_cast<U16>(usApd - OPM_APD_STEP_BACK);
            OPMSetApd(usApd);
        }
        MsecSleep(1000);
    }
    *pApd = usApd;
    return 0;
}

// Adds the sample, reports it and keeps the samples sorted by temperature.
void AddSample(APD_BREAK_PARA *p, U16 usApd, float fTemp)
{
    p->iVolt[p->iNum] = usApd;
    p->fTemp[p->iNum] = fTemp;
    printf("%02d: ApdBreakVoltage = 0x%x ,fTempValue = %f\r\n  ", p->iNum + 1, usApd, fTemp);
    char strLine[80];
    snprintf(strLine, sizeof(strLine), "%02d: ApdBreakVoltage = 0x%x ,fTempValue = %f", p->iNum + 1,
             usApd, fTemp);
    FCT_LOG("-------------");
    FCT_LOG(strLine);
    FrmApdAdjSetInfo2(strLine);
    p->iNum++;
    for (int i = 0; i < p->iNum - 1; i++) {
        for (int j = i + 1; j < p->iNum; j++) {
            if (p->fTemp[j] < p->fTemp[i]) {
                const U16 usVolt = p->iVolt[i];
                const float fSwap = p->fTemp[i];
                p->iVolt[i] = p->iVolt[j];
                p->fTemp[i] = p->fTemp[j];
                p->iVolt[j] = usVolt;
                p->fTemp[j] = fSwap;
            }
        }
    }
}

} // namespace

int GetBreakVoltage(APD_BREAK_PARA *p)
{
    if (p->iNum < 0 || p->iNum >= APD_BREAK_SAMPLES) {
        printf("GetBreakVoltage: no room for sample %d\n", p->iNum + 1);
        return -1;
    }
    float fTemp = ReadTemperature(0.0f);
    U16 usApd = StartCode(fTemp);
    OPMWriteReg(OPM_APD_REG, usApd);
    MsecSleep(1);
    S32 iRet = GetSignalParameter(iATT0);
    if (iRet != OPM_OK)
        return iRet;
    printf("temp = %f, mean = %d , std = %5.2f \n", fTemp, signalMean, signalStd);
    MsecSleep(1000);

    DARK_READING dark = {};
    iRet = SettleDarkLevel(&dark);
    if (iRet == OPM_OK)
        iRet = FindOnset(dark, &usApd);
    if (iRet != OPM_OK)
        return iRet;

    fTemp = ReadTemperature(fTemp);
    AddSample(p, usApd, fTemp);
    OPMSetApd(OPM_APD_REST);
    MsecSleep(100);
    puts("GetBreakVoltage Success!");
    return 0;
}
