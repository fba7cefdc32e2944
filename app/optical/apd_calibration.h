// The APD calibration over temperature: a trial search, the module left to
// settle, then a breakdown sample at every new temperature (1 degree from
// every sample so far) until 45 samples or 55 degrees, each drawn at once
// and, from the tenth on, fitted and stored. Progress goes to the APD
// adjust window's two text areas and to the test log; iAPDAdjStopFlag
// stops it within about a second.
#pragma once

#include "app/optical/apd_break.h"

// The sample count reached; kept for the life of the process.
extern U32 TunNum;

// The whole calibration; `DelayTime` minutes of settling.
void APDTuning(APD_BREAK_PARA *pApd_Break_Para, U32 DelayTime);

// From the record's ATT0 code, with 60 minutes of settling, on
// pApd_Break_Para (nothing without it). Always 0.
S32 OPMAutoTuning(void);

// The APD adjust window's worker: runs the calibration unless already
// stopped, then makes the E2PROM button available; returns the address
// of its result.
void *APDAdjustThd(void *arg);
