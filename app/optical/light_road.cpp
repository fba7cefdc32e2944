#include "app/optical/light_road.h"

#include "app/optical/optical_records.h"

#include "app/optical/apd_break.h"
#include "app/optical/dark_level.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "app/optical/signal_acquisition.h"
#include "gui/thread.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr U32 kBlankModuleAtt0 = 0x500;
constexpr U32 kLowestRecordAtt0 = 0x101;
constexpr U32 kHighestRecordAtt0 = 0xfef;
constexpr S32 kDarkLow = 58000;
constexpr S32 kDarkHigh = 64000;
constexpr U32 kAtt0Step = 10;
constexpr U32 kAtt0Bottom = 0x10;
constexpr U32 kAtt0Top = 0xf00;

constexpr U16 kApdStart = 0xa43;
constexpr U16 kMeasuringBackOff = 0x40;
constexpr int kSearchReadings = 200;
// The onset of breakdown: the noise above 10 times the dark noise but
// below 100 times, the mean fallen by at most 20000.
constexpr float kOnsetFactor = 10.0f;
constexpr float kRunawayFactor = 100.0f;
constexpr S32 kOnsetDrop = 20000;
constexpr S32 kRisingDrop = 5999;
constexpr S32 kRunawayDrop = 15000;

constexpr int kMeasurements = 10;
constexpr float kGood1310 = 6.0f;
constexpr float kGood1550 = 5.0f;

bool Running()
{
    return iStopThreadFlag != 0;
}

// The receiver's path at the wavelength, with the record's VDD and ATT0
// (0x500 for a code outside 0x101 to 0xfef); returns the ATT0 code.
U32 SetUpPath(OTDRWaveLen waveLen)
{
    OPMSetApd(0);
    OPMWriteReg(OPM_AMP_CTRL_REG, 0x6300);
    MsecSleep(10);
    OPMWriteReg(OPM_LASER_CTRL_REG, waveLen == WAVE_LEN_1310 ? 0x111 : 0x151);
    MsecSleep(10);
    OPMWriteReg(OPM_VDD_REG, pOpmTunning->iVddValue[0]);
    MsecSleep(10);
    U32 uiAtt0 = pOpmTunning->iAtt0;
    if (uiAtt0 < kLowestRecordAtt0 || uiAtt0 > kHighestRecordAtt0)
        uiAtt0 = kBlankModuleAtt0;
    OPMSetAtt0(static_cast<U16>(uiAtt0));
    MsecSleep(1);
    OPMSetApd(0x1b0);
    MsecSleep(150);
    return uiAtt0;
}

// Brings the dark level into its window by ATT0 steps: true with the last
// reading in `*pDark`.
bool SettleDarkLevel(U32 *puiAtt0, DARK_READING *pDark)
{
    for (int iCycle = 1;; iCycle++) {
        if (!Running() || ReadDarkLevel(*puiAtt0, pDark) != OPM_OK)
            return false;
        MsecSleep(300);
        if (pDark->iMean1 > kDarkHigh)
            *puiAtt0 += kAtt0Step;
        else if (pDark->iMean1 < kDarkLow)
            *puiAtt0 -= kAtt0Step;
        if (*puiAtt0 < kAtt0Bottom || *puiAtt0 > kAtt0Top) {
            printf("GetSignalParameter ERROR! ATT0 = %d, blacklevel = %d\n",
                   static_cast<int>(*puiAtt0), pDark->iMean1);
            return false;
        }
        if (pDark->iMean1 >= kDarkLow && pDark->iMean1 <= kDarkHigh)
            return true;
        if (iCycle == OPM_DARK_LEVEL_MAX_CYCLES) {
            printf("LightRoadJust: dark level %d not within %d to %d after %d ATT0 cycles\n",
                   pDark->iMean1, kDarkLow, kDarkHigh, OPM_DARK_LEVEL_MAX_CYCLES);
            return false;
        }
    }
}

// Raises the APD code from 0xa43 to the onset of breakdown. 0 with the
// code in `*pApd` and the readings left in `*piTries`, or the check's
// result when it ends here.
S32 FindOnset(const DARK_READING &dark, U16 *pApd, int *piTries)
{
    const float fThreshold = kOnsetFactor * dark.fStd1;
    float fStd2 = dark.fStd2;
    S32 iMean2 = dark.iMean1;
    U16 usApd = kApdStart;
    int iTries = kSearchReadings;
    while (!(fStd2 > fThreshold && fStd2 < kRunawayFactor * dark.fStd1 &&
             dark.iMean1 - iMean2 <= kOnsetDrop)) {
        if (iTries-- == 0)
            break;
        if (!Running() || GetSignalParameter(iATT0) != OPM_OK) {
            OPMSetApd(OPM_APD_REST);
            return -1;
        }
        fStd2 = signalStd;
        iMean2 = signalMean;
        if (fStd2 <= fThreshold && dark.iMean1 - iMean2 <= kRisingDrop) {
            usApd = static_cast<U16>(usApd + OPM_APD_STEP_UP);
            if (usApd > OPM_APD_LIMIT) {
                OPMSetApd(OPM_APD_REST);
                // "Breakdown voltage not found, the link may carry light".
                puts("\xbb\xf7\xb4\xa9\xb5\xe7\xd1\xb9\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc\xa3\xac"
                     "\xc1\xb4\xc2\xb7\xbf\xc9\xc4\xdc\xd3\xd0\xb9\xe2!!!!!!!!!!!!!");
                return -2;
            }
            OPMSetApd(usApd);
        } else if (fStd2 >= kRunawayFactor * dark.fStd1 || dark.iMean1 - iMean2 > kRunawayDrop) {
            usApd = static_cast<U16>(usApd - OPM_APD_STEP_BACK);
            OPMSetApd(usApd);
        }
        MsecSleep(300);
    }
    *pApd = usApd;
    *piTries = iTries;
    return OPM_OK;
}

// The mean figure of ten pulsed traces, 0x40 codes below the onset; false
// when the FPGA stopped answering.
bool MeasureFigure(OTDRWaveLen waveLen, U16 usApd, float *pfMean)
{
    OPMWriteReg(OPM_VDD_REG, pOpmTunning->iVddValue[0]);
    MsecSleep(10);
    OPMWriteReg(OPM_ATT0_REG, iATT0);
    MsecSleep(10);
    OPMWriteReg(OPM_ATT1_REG, pOpmTunning->iAtt1);
    MsecSleep(10);
    OPMSetApd(static_cast<U16>(usApd - kMeasuringBackOff));
    MsecSleep(200);
    float fSum = 0.0f;
    for (int i = 0; i < kMeasurements; i++) {
        float fDelta = 0.0f;
        if (GetSignal(waveLen, &fDelta) != OPM_OK)
            return false;
        fSum += fDelta;
    }
    *pfMean = fSum / 10.0f;
    printf("fMean = %f\n", *pfMean);
    return true;
}

} // namespace

S32 LightRoadJust(OTDRWaveLen waveLen)
{
    fLastPathFigure = NAN;
    if (!Running())
        return 0;
    GetOpmTunning();
    OPMWriteReg(FPGA_CTRLOUT_REG, 0x3ff);
    MsecSleep(1);
    if (!Running())
        return 0;
    U32 uiAtt0 = SetUpPath(waveLen);
    DARK_READING dark = {};
    if (!SettleDarkLevel(&uiAtt0, &dark))
        return -1;

    iATT0 = uiAtt0;
    MsecSleep(300);
    U16 usApd = kApdStart;
    int iTries = 0;
    const S32 iRet = FindOnset(dark, &usApd, &iTries);
    if (iRet != OPM_OK)
        return iRet;
    printf("------------------step 2-------------apd = %x-------\n\n", usApd);
    if (!Running())
        return 0;
    if (iTries <= 0) {
        // "Breakdown voltage not found".
        puts("\xbb\xf7\xb4\xa9\xb5\xe7\xd1\xb9\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc!!!!!!!!!!!!!");
        return -8;
    }

    float fMean = 0.0f;
    if (!MeasureFigure(waveLen, usApd, &fMean))
        return -1;
    fLastPathFigure = fMean;
    if (waveLen != WAVE_LEN_1310 && waveLen != WAVE_LEN_1550)
        return -1;
    return fMean >= LightRoadGoodFigure(waveLen) ? 1 : -1;
}

float LightRoadGoodFigure(OTDRWaveLen waveLen)
{
    return waveLen == WAVE_LEN_1310 ? kGood1310 : kGood1550;
}
