/*
 * Runs each tuning on its own thread and carries the outcome to the window and the tuning record.
 * An entry describes its setting in a Worker and calls RunWorker, which tunes, then takes the
 * stopped, stored or failed branch. The codes pass from OpmTuningResult to pOpmTunning through the
 * store functions. The result text lives in one buffer that all workers share without a lock, so
 * two of them must not run at once.
 */
#include "app/optical/opm_adjust_workers.h"

#include "app/optical/opm_adjust.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "app/optical/frm_adjust_setinfo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

char adBufferResult[300];

// The pointer carries the wavelength number itself, so it must not be dereferenced or freed.
OTDRWaveLen WaveFromArg(void *arg)
{
    return static_cast<OTDRWaveLen>(reinterpret_cast<intptr_t>(arg));
}

// "Ad:<volts>V reg:0x<code>" for each result, two blanks apart.
void FormatResults(const OPM_Value *pResults, int iCount)
{
    // Emptying the buffer drops the previous run's text and lets the first strlen give 0. Five APD
    // results such as "Ad: 45.0V reg:0x09c3" take 5 x 20 + 4 x 2 = 108 characters of the 300.
    adBufferResult[0] = '\0';
    for (int i = 0; i < iCount; i++) {
        const size_t used = strlen(adBufferResult);
        snprintf(adBufferResult + used, sizeof(adBufferResult) - used, "%sAd:%5.1fV reg:0x%04x",
                 i == 0 ? "" : "  ", pResults[i].adc, pResults[i].reg);
    }
}

void StoreVdd()
{
    FormatResults(OpmTuningResult.Vdd_Result, 4);
    for (int i = 0; i < 4; i++)
        pOpmTunning->iVddValue[i] = OpmTuningResult.Vdd_Result[i].reg;
}

void StoreApd()
{
    FormatResults(OpmTuningResult.Apd_Result, 5);
    for (int i = 0; i < 5; i++)
        pOpmTunning->iApdVoltageSet[i] = OpmTuningResult.Apd_Result[i].reg;
}

void StoreAtt0()
{
    const OPM_Value &result = OpmTuningResult.Att0_Result[0];
    snprintf(adBufferResult, sizeof(adBufferResult), "Ad:%5.1fV reg:0x%x", result.adc, result.reg);
    pOpmTunning->iAtt0 = result.reg;
}

// The dark level belongs to this run, because OPMAdjustAtt1 measures it after the code is found.
// One outside the accepted range still gets here, as it draws a warning and not an error.
void StoreAtt1()
{
    const OPM_Value &result = OpmTuningResult.Att1_Result[0];
    snprintf(adBufferResult, sizeof(adBufferResult), "Ad:%5.1fV reg:0x%x    BlackLevel = %d",
             result.adc, result.reg, static_cast<int>(BlackLevelVoltage));
    pOpmTunning->iAtt1 = result.reg;
}

struct Worker {
    S32 (*fnTune)(OTDRWaveLen);
    int iArea;
    // Makes the result line and copies the codes into the record.
    void (*fnStore)();
    const char *strStep;  // in the unit's record
    const char *strField; // the record's field it stores
    const OPM_Value *pResults;
    int iCount;
};

S32 RunWorker(const Worker &worker, void *arg)
{
    const uint64_t ulStarted = RecordNowUs();
    const S32 iResult = worker.fnTune(WaveFromArg(arg));
    TuningRecord Record = {worker.strStep,       worker.strField, ulStarted,    iResult,
                           iStopThreadFlag == 0, worker.pResults, worker.iCount};
    // The flag must be tested before the result, because a stopped tuning also returns OPM_OK. VDD
    // stopped at its third target leaves the last two results as they were, and those must not be
    // stored.
    if (iStopThreadFlag == 0) {
        snprintf(adBufferResult, sizeof(adBufferResult), "Stop");
        RecordTuning(Record);
        FrmAdjustSetDataInfo(adBufferResult, worker.iArea);
    } else if (iResult == OPM_OK) {
        // Storing comes first: it makes the text shown next and puts the new codes in the record
        // before the save.
        worker.fnStore();
        FrmAdjustSetDataInfo(adBufferResult, worker.iArea);
        SaveOpmTunning();
        RecordTuning(Record);
    } else {
        RecordTuning(Record);
        OPMAdjustErrorHandler(iResult);
    }
    return iResult;
}

// OPMAdjustAPD takes a plain S32, so this adapter gives it the signature that fnTune declares.
S32 TuneApd(OTDRWaveLen waveLen)
{
    return OPMAdjustAPD(waveLen);
}

} // namespace

void *OPMAdjustAPDThd(void *arg)
{
    // Static, so the returned address outlives the thread; the next run of this entry overwrites
    // the value.
    static S32 iResult;
    iResult = RunWorker(
        {TuneApd, 1, StoreApd, "tune.apd", "iApdVoltageSet", OpmTuningResult.Apd_Result, 5}, arg);
    return &iResult;
}

void *OPMAdjustVddThd(void *arg)
{
    static S32 iResult;
    iResult = RunWorker(
        {OPMAdjustVdd, 2, StoreVdd, "tune.vdd", "iVddValue", OpmTuningResult.Vdd_Result, 4}, arg);
    return &iResult;
}

void *OPMAdjustAtt0Thd(void *arg)
{
    static S32 iResult;
    iResult = RunWorker(
        {OPMAdjustAtt0, 3, StoreAtt0, "tune.att0", "iAtt0", OpmTuningResult.Att0_Result, 1}, arg);
    return &iResult;
}

void *OPMAdjustAtt1Thd(void *arg)
{
    static S32 iResult;
    iResult = RunWorker(
        {OPMAdjustAtt1, 4, StoreAtt1, "tune.att1", "iAtt1", OpmTuningResult.Att1_Result, 1}, arg);
    return &iResult;
}
