/*
 * Runs the breakdown searches from a worker and decides when the next one is due. Control passes
 * from APDAdjustThd through OPMAutoTuning, which loads iATT0 before the searches start to move it,
 * to APDTuning. That makes a trial search, waits, then polls the temperature and calls Sample for
 * each new one. The samples gather in the record passed in, and TunNum repeats their count to end
 * the loop.
 */
#include "app/optical/apd_calibration.h"

#include "app/optical/apd_curve.h"
#include "app/optical/apd_fit.h"
#include "app/optical/fct_log.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_temperature.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "app/optical/frm_apdadj_setinfo.h"
#include "gui/thread.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

U32 TunNum;

namespace
{

// Below the record's 50 places, so the loop ends before GetBreakVoltage would refuse a sample for
// lack of room.
constexpr U32 kMostSamples = 45;
constexpr float kHottest = 55.0f;
constexpr float kNewTemperature = 1.0f;
constexpr int kMostFailedReadings = 20;
constexpr int kFewestToFit = 10;
constexpr unsigned kSettleSeconds = 20;
constexpr unsigned kSecondsPerMinute = 60;
constexpr unsigned kRecheckSeconds = 10;
constexpr U32 kWindowDelayMinutes = 60;

// Shared by all progress texts: Format cuts them at 127 characters, and one text can go to both
// window and log until the next Format.
char strText[128];

// Nonzero means run and zero means stop, the reverse of what the flag's name suggests.
bool Running()
{
    return iAPDAdjStopFlag != 0;
}

// Waits in steps of 1 s; false as soon as a stop is seen.
bool WaitSeconds(unsigned uiSeconds)
{
    for (unsigned i = 0; i < uiSeconds; i++) {
        if (!Running())
            return false;
        MsecSleep(1000);
    }
    // Catches a stop that came during the last second.
    return Running();
}

void Format(const char *strFormat, ...) __attribute__((format(printf, 1, 2)));
void Format(const char *strFormat, ...)
{
    va_list args;
    va_start(args, strFormat);
    vsnprintf(strText, sizeof(strText), strFormat, args);
    va_end(args);
}

// The text on info 1 and in the log.
void Report1()
{
    FCT_LOG(strText);
    FrmApdAdjSetInfo1(strText);
}

// With samples at 25.0 and 27.0, a reading of 25.8 is refused (0.8 away) and 28.0 is accepted, as
// exactly 1 degree is enough. An empty record accepts any reading.
bool IsNewTemperature(const APD_BREAK_PARA *p, float fTemp)
{
    for (int j = 0; j < p->iNum; j++) {
        if (std::fabs(p->fTemp[j] - fTemp) < kNewTemperature)
            return false;
    }
    return true;
}

// The trial search, whose sample is discarded: false when it failed.
bool StartTuning(APD_BREAK_PARA *p)
{
    puts("start apd tuning");
    memset(p, 0, sizeof(*p));
    // The count of an earlier calibration must not end this one's sampling
    // before it has begun.
    TunNum = 0;
    const int iRet = GetBreakVoltage(p);
    // Drops the trial's sample, whose temperature would otherwise block a real sample within 1
    // degree of it. The iATT0 the trial arrived at is kept.
    memset(p, 0, sizeof(*p));
    FCT_LOG("***************start apd tuning**************\n");
    if (iRet != 0) {
        Format("APD Tuning Start Failed! ret = %d", iRet);
        Report1();
        return false;
    }
    Format("APD Tuning Start Success! ");
    Report1();
    return WaitSeconds(kSettleSeconds);
}

bool Settle(U32 DelayTime)
{
    printf("DelayTime = %d\n", static_cast<int>(DelayTime));
    for (U32 CurTime = 0; CurTime < DelayTime; CurTime++) {
        float fTemp = 0.0f;
        GetOpmTemperature(opticFD, &fTemp);
        Format("DelayTime = %d min, CurTime = %d min", static_cast<int>(DelayTime),
               static_cast<int>(CurTime));
        FCT_LOG(strText);
        FrmApdAdjSetInfo2(strText);
        if (!WaitSeconds(kSecondsPerMinute))
            return false;
    }
    return true;
}

// One sample at a new temperature, drawn, and from the tenth on fitted
// and stored. False when the calibration must end.
bool Sample(APD_BREAK_PARA *p)
{
    const int iRet = GetBreakVoltage(p);
    // Tested before the result, because GetBreakVoltage returns -1 both for a stop and for a
    // search that found nothing. The second case goes on with the record unchanged, so APDTuning
    // can search again.
    if (!Running())
        return false;
    if (iRet == OPM_ACQ_TIMEOUT) {
        Format("APD Tuning Failed! ret = %d", iRet);
        Report1();
        return false;
    }
    initTraceArea();
    DrawCurve();
    if (p->iNum >= kFewestToFit) {
        float fK = 0.0f;
        float fB = 0.0f;
        GetApdCoefficient(&fK, &fB, p);
        OPMSetApd(OPM_APD_REST);
    }
    TunNum = static_cast<U32>(p->iNum);
    printf("TunNum = %d\r\n", static_cast<int>(TunNum));
    Format("TunNum = %d", static_cast<int>(TunNum));
    FrmApdAdjSetInfo1(strText);
    FCT_LOG(strText);
    return true;
}

} // namespace

void APDTuning(APD_BREAK_PARA *p, U32 DelayTime)
{
    if (!StartTuning(p) || !Settle(DelayTime))
        return;
    int DelayNum = 0;
    int tmpCount = 0;
    while (TunNum < kMostSamples) {
        float fTemp = 0.0f;
        if (GetOpmTemperature(opticFD, &fTemp) != 0) {
            // Counts failed readings in a row, since a good reading leads to a reset below: 20 are
            // tolerated and the 21st ends the calibration.
            if (++tmpCount > kMostFailedReadings) {
                printf("tmpCount = %d\n", tmpCount);
                Format("tmpCount = %d", tmpCount);
                FrmApdAdjSetInfo1(strText);
                return;
            }
            continue;
        }
        printf("tmpCount = %d\n", tmpCount);
        if (IsNewTemperature(p, fTemp)) {
            if (!Sample(p))
                return;
            DelayNum = 0;
            tmpCount = 0;
            if (fTemp >= kHottest)
                break;
            continue;
        }
        if (!WaitSeconds(kRecheckSeconds)) {
            Format("iAPDAdjStopFlag = %d", iAPDAdjStopFlag.load());
            FrmApdAdjSetInfo1(strText);
            return;
        }
        DelayNum++;
        printf("TunNum = %d, DelayNum = %d\r\n", static_cast<int>(TunNum), DelayNum);
        Format("TunNum = %d, DelayNum = %d", static_cast<int>(TunNum), DelayNum);
        FrmApdAdjSetInfo2(strText);
        tmpCount = 0;
    }
    printf("TunNum = %d, DelayNum = %d, APDTuning over!\r\n", static_cast<int>(TunNum), DelayNum);
    Format("APDTuning over!");
    FrmApdAdjSetInfo1(strText);
}

S32 OPMAutoTuning(void)
{
    iATT0 = pOpmTunning->iAtt0;
    if (iAPDAdjStopFlag != 0 && pApd_Break_Para != nullptr)
        APDTuning(pApd_Break_Para, kWindowDelayMinutes);
    return OPM_OK;
}

void *APDAdjustThd(void *arg)
{
    (void)arg;
    // Static, so that the address returned stays valid after the worker has ended.
    static S32 iResult;
    if (iAPDAdjStopFlag != 0)
        iResult = OPMAutoTuning();
    SetBtnF3Able();
    return &iResult;
}
