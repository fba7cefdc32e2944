#include "app/optical/opm_adjust.h"

#include "app/optical/fixture_link.h"
#include "app/optical/fpga_load.h"
#include "app/optical/numeric.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/run_flags.h"
#include "app/optical/signal_acquisition.h"
#include "app/optical/frm_adjust_setinfo.h"
#include "gui/thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

OPM_TUNING_RESULT OpmTuningResult = {
    {}, {}, {{0x500, 0.0f}}, {{0x380, 0.0f}}, {{0x400, 0.0f}}, {{0x700, 0.0f}},
};
U32 BlackLevelVoltage;
float adcValue;
float adcValue1;

const U16 VddRegObjValue[4] = {0x810, 0x6b0, 0x560, 0x420};
const float VddObjValue[4] = {3.0f, 2.5f, 2.0f, 1.5f};
const U16 ApdRegObjValue[5] = {0x9c3, 0x7bb, 0x5b9, 0x3b0, 0x1b0};
const float ApdObjValue[5] = {45.0f, 40.0f, 35.0f, 30.0f, 25.0f};

namespace
{

constexpr int kDacTop = 4095;
constexpr int kNoTexts = 0;
constexpr U16 kAtt0StartCode = 0x500;
constexpr U16 kAtt1StartCode = 0x400;
constexpr float kAttTarget = 0.0f;
constexpr U32 kLowestBlackLevel = 45000;
constexpr U32 kHighestBlackLevel = 65000;

// One tuned setting: its DAC, its test point and how the loop steps.
struct TuningMember {
    S32 (*fnSetDac)(U16);
    AdcChanel channel;
    float fTolerance;
    int iStepDown;
    int iStepUp;
    // VDD and APD: a step up is written only while the new code is below
    // this; the attenuators instead saturate at the DAC's ends.
    int iUpWriteLimit;
    bool bAttenuator;
    unsigned long ulStartPauseMs;
    unsigned long ulStepPauseMs;
    int iTries;
    int iArea; // the adjust window's result area; kNoTexts for none
};

constexpr TuningMember kVdd = {OPMSetVdd, ADC_CHANEL_TP15, 0.05f, 16, 3, 0xffd, false, 0, 0, 800,
                               2};
constexpr TuningMember kApd = {OPMSetApd, ADC_CHANEL_T70, 0.1f, 21, 5, 0xffb, false, 500, 100, 200,
                               1};
constexpr TuningMember kAtt0 = {OPMSetAtt0, ADC_CHANEL_TP3, 0.01f, 16, 10, 0, true, 0, 0, 1000, 3};
constexpr TuningMember kAtt1 = {OPMSetAtt1, ADC_CHANEL_TP4, 0.01f, 16, 10, 0, true, 0, 0, 1000, 4};
constexpr int kFctTries = 100;

char adBuffer[200];

bool Running()
{
    return iStopThreadFlag != 0;
}

void Pause(unsigned long ulMs)
{
    if (ulMs > 0)
        MsecSleep(ulMs);
}

void ShowInArea(int iArea, const char *strFormat, ...) __attribute__((format(printf, 2, 3)));
void ShowInArea(int iArea, const char *strFormat, ...)
{
    if (iArea == kNoTexts)
        return;
    va_list args;
    va_start(args, strFormat);
    vsnprintf(adBuffer, sizeof(adBuffer), strFormat, args);
    va_end(args);
    FrmAdjustSetDataInfo(adBuffer, iArea);
}

// The code after one step away from a reading above (iCmp 1) or below
// (iCmp -1) the target, written to the DAC where the member says so.
int StepCode(const TuningMember &member, int iCmp, int iCode)
{
    if (member.bAttenuator) {
        // A code stepped past either end of the DAC stays at that end, in
        // the attenuator's own DAC.
        iCode = iCmp > 0 ? std::max(iCode - member.iStepDown, 0)
                         : std::min(iCode + member.iStepUp, kDacTop);
        member.fnSetDac(static_cast<U16>(iCode));
        return iCode;
    }
    if (iCmp > 0) {
        if (iCode > member.iStepDown) {
            iCode -= member.iStepDown;
            member.fnSetDac(static_cast<U16>(iCode));
        }
        return iCode;
    }
    iCode += member.iStepUp;
    if (iCode < member.iUpWriteLimit)
        member.fnSetDac(static_cast<U16>(iCode));
    return iCode;
}

// Steps the member's DAC from `usStart` until its test point reads within
// tolerance of `fTarget`, with at most iTries + 1 readings. Returns the
// counter at the end: the target was reached when it is 1 or more; -1
// when the tries ran out; the counter it had when a stop was seen.
int TuneTarget(const TuningMember &member, float fTarget, U16 usStart, int iTries, int *piCode)
{
    int iCode = usStart;
    member.fnSetDac(usStart);
    Pause(member.ulStartPauseMs);
    int iCounter = iTries;
    for (; iCounter >= 0; iCounter--) {
        if (!Running())
            break;
        if (member.bAttenuator)
            OPMGetAdcValue(ADC_CHANEL_TP1, ADCRANGE_2560MV, &adcValue1);
        const S32 iRet = OPMGetAdcValue(member.channel, ADCRANGE_2560MV, &adcValue);
        if (iRet == OPM_OK || !member.bAttenuator)
            ShowInArea(member.iArea, "AD Value :%7.5fV, times%d reg:%x", adcValue, iCounter,
                       static_cast<unsigned>(iCode));
        if (iRet != OPM_OK)
            continue;
        const int iCmp = IsEqual(adcValue, fTarget, member.fTolerance);
        if (iCmp == 0)
            break;
        iCode = StepCode(member, iCmp, iCode);
        Pause(member.ulStepPauseMs);
    }
    *piCode = iCode;
    return iCounter;
}

// Tunes every target in turn; stops at the first one missed.
S32 TuneTargets(const TuningMember &member, const float *pTargets, const U16 *pStartCodes,
                int iTargets, OPM_Value *pResults)
{
    for (int i = 0; i < iTargets; i++) {
        int iCode = 0;
        const int iCounter = TuneTarget(member, pTargets[i], pStartCodes[i], member.iTries, &iCode);
        if (!Running())
            return OPM_OK;
        if (iCounter < 1)
            return OPM_ADJUST_TRIES_OUT;
        pResults[i] = {static_cast<U16>(iCode), adcValue};
    }
    return OPM_OK;
}

bool ValidWaveLen(S32 waveLen)
{
    return waveLen >= WAVE_LEN_1310 && waveLen <= WAVE_LEN_1625;
}

// The receiver path each attenuator is tuned in.
void PrepareAtt0Path()
{
    OPMSetApd(0);
    OPMWriteReg(OPM_AMP_CTRL_REG, 0x6000);
    Pause(10);
    OPMWriteReg(OPM_LASER_CTRL_REG, 0x40);
    Pause(10);
    OPMSetAtt0(kAtt0StartCode);
    Pause(1);
}

void PrepareAtt1Path()
{
    OPMWriteReg(OPM_AMP_CTRL_REG, 0x6000);
    Pause(1);
    OPMWriteReg(OPM_LASER_CTRL_REG, 0x40);
    Pause(1);
    OPMSetAtt1(kAtt1StartCode);
    Pause(1);
    OPMSetAtt0(OpmTuningResult.Att0_Result[0].reg);
    Pause(1);
}

// The adjust window's preparation: the FPGA's outputs back to idle, with
// the steps shown in the member's area. False when stopped meanwhile.
bool PrepareOutputs(int iArea)
{
    ShowInArea(iArea, "finish fpga init");
    Pause(1000);
    OPMWriteReg(FPGA_CTRLOUT_REG, 0x7f8);
    Pause(1);
    ShowInArea(iArea, "finish FPGA_CTRLOUT_REG");
    Pause(1000);
    return Running();
}

// The dark level with the attenuators just tuned, and the warning when it
// lies outside what the receiver needs.
S32 MeasureBlackLevel()
{
    const S32 iRet = GetBlackLevel(&BlackLevelVoltage);
    if (iRet != OPM_OK)
        return iRet;
    if (BlackLevelVoltage < kLowestBlackLevel || BlackLevelVoltage > kHighestBlackLevel) {
        ShowInArea(kAtt1.iArea, "adcValue1 = %f,BlackLevel= %d is out of range!", adcValue1,
                   static_cast<int>(BlackLevelVoltage));
        printf("%s\n", adBuffer);
        Pause(2000);
    }
    return OPM_OK;
}

// The OPM FCT window's variants: a fresh FPGA, its outputs idle, then the
// path and one target.
S32 FctAdjust(const TuningMember &member, U16 usStart, void (*fnPreparePath)())
{
    fpga_init(cFpgaFileName);
    Pause(1000);
    OPMWriteReg(FPGA_CTRLOUT_REG, 0x7f8);
    Pause(100);
    fnPreparePath();
    TuningMember fct = member;
    fct.iArea = kNoTexts;
    int iCode = 0;
    return TuneTarget(fct, kAttTarget, usStart, kFctTries, &iCode) >= 1 ? 1 : OPM_ADJUST_TRIES_OUT;
}

} // namespace

S32 OPMAdjustVdd(OTDRWaveLen waveLen)
{
    if (!Running())
        return OPM_OK;
    if (!ValidWaveLen(waveLen))
        return OPM_INVALID_WAVE_LEN;
    return TuneTargets(kVdd, VddObjValue, VddRegObjValue, 4, OpmTuningResult.Vdd_Result);
}

S32 OPMAdjustAPD(S32 waveLen)
{
    if (!Running())
        return OPM_OK;
    if (!ValidWaveLen(waveLen))
        return OPM_INVALID_WAVE_LEN;
    return TuneTargets(kApd, ApdObjValue, ApdRegObjValue, 5, OpmTuningResult.Apd_Result);
}

S32 OPMAdjustAtt0(OTDRWaveLen waveLen)
{
    (void)waveLen;
    if (!Running())
        return OPM_OK;
    fpga_init(cFpgaFileName);
    if (!PrepareOutputs(kAtt0.iArea))
        return OPM_OK;
    PrepareAtt0Path();
    return TuneTargets(kAtt0, &kAttTarget, &kAtt0StartCode, 1, OpmTuningResult.Att0_Result);
}

S32 OPMAdjustAtt1(OTDRWaveLen waveLen)
{
    (void)waveLen;
    if (!Running())
        return OPM_OK;
    // The bitstream is not downloaded again here.
    if (!PrepareOutputs(kAtt1.iArea))
        return OPM_OK;
    PrepareAtt1Path();
    const S32 iRet =
        TuneTargets(kAtt1, &kAttTarget, &kAtt1StartCode, 1, OpmTuningResult.Att1_Result);
    if (iRet != OPM_OK || !Running())
        return iRet;
    return MeasureBlackLevel();
}

S32 OPMFCTAdjustAtt0(OTDRWaveLen waveLen)
{
    (void)waveLen;
    return FctAdjust(kAtt0, kAtt0StartCode, PrepareAtt0Path);
}

S32 OPMFCTAdjustAtt1(OTDRWaveLen waveLen)
{
    (void)waveLen;
    return FctAdjust(kAtt1, kAtt1StartCode, PrepareAtt1Path);
}
