// What the optical procedures and windows leave in the unit's record: the
// module's checks, the tunings with what the driver reads back of the
// record they stored, the APD calibration, the path checks and the
// fibre-length deviation. Each writes its step before the verdict shows,
// the tunings once their record is saved and read back.
#pragma once

#include "app/optical/apd_break.h"
#include "app/optical/opm_adjust.h"
#include "app/optical/opm_types.h"
#include "app/records/unit_records.h"

// A tuning worker's end: its result, the codes it stored (none when it
// failed or was stopped) and the readings at its targets.
struct TuningRecord {
    const char *strStep;  // "tune.vdd", ...
    const char *strField; // the record's field: "iVddValue", ...
    uint64_t ulStartedUs;
    S32 iResult;
    bool bStopped;
    const OPM_Value *pResults;
    int iCount;
};
void RecordTuning(const TuningRecord &Tuning);

// The signal chain: the attenuator adjustment, then each channel as it
// ends; Finish writes the step (before the last verdict shows).
void SignalChainBegin();
void SignalChainAttenuators(bool bAtt0, bool bAtt1);
void SignalChainChannel(int iChannel, bool bPassed, unsigned int uiLastMean, int iFailedCycle);
void SignalChainFinish(const char *strText);

void RecordPathCheck(OTDRWaveLen WaveLen, uint64_t ulStartedUs, S32 iResult, const char *strText);
// What the path check measured last: its mean figure, NaN when it ended
// before measuring.
extern float fLastPathFigure;

void RecordDeviation(uint64_t ulStartedUs, S32 iOffset, const char *strText);

// The calibration's samples, its fit and the stored record, each time it
// stores the fit.
void RecordApdCalibration(const APD_BREAK_PARA &Samples, float fK, float fB, int iUsed,
                          bool bSuccess, const char *strText);
