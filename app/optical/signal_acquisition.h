// The four acquisitions of the tuning and calibration procedures, each a
// complete acquisition from set-up to end that leaves the acquisition
// control at 0. Each returns 0, or OPM_ACQ_TIMEOUT when the FPGA never
// reported (its results are then not set); a failed data read counts as
// zero samples.
#pragma once

#include "app/optical/opm_types.h"

// Results of the last GetSignalParameter.
extern S32 signalMean;
extern float signalStd;
// Numbers GetSignal's trace files; grows for the life of the process.
extern S32 iGet_Num;

#define OPM_USB_DIR "/mnt/usb"

// The dark level: mean of 512 dark samples (the first made equal to the
// second).
S32 GetBlackLevel(U32 *pBlackLevel);

// Mean and noise of 512 dark samples with ATT0 at `iATT0` (800 for 0) and
// ATT1 at the record's code (0x380 for 0); prints them.
S32 GetSignalParameter(U32 iATT0);

// One pulsed trace at `iWave` (1310 nm, or 1550 nm for any other value):
// its signal-to-noise figure in `*pDelta`, the trace written to
// "/mnt/usb/data_<iGet_Num>.txt".
S32 GetSignal(OTDRWaveLen iWave, float *pDelta);

// One pulsed trace with the record's attenuator codes, rotated into
// `DataBuff` (8192 samples), for the fibre-length check.
S32 ExFiberLenSetParament(U16 *DataBuff);
