// Turning a pulsed acquisition into a trace and its figures. The FPGA
// delivers the 512 baseline samples before the pulse; the trace puts them
// last, so that index 0 is the first sample after the pulse.
#pragma once

#include "app/optical/opm_types.h"

enum {
    OPM_TRACE_SAMPLES = 8192,
    OPM_TRACE_BASELINE = 512,
    OPM_TRACE_BASELINE_START = OPM_TRACE_SAMPLES - OPM_TRACE_BASELINE,
};

// The first delivered sample is unreliable and becomes the integer half of
// the next two; then the rotation into `pTrace`.
void RotateTrace(UINT16 *pSamples, UINT16 *pTrace);

// d = black level - sample, through LogSigTable at d + 1. Samples above
// the black level (d < 0) give 5 log10(1 - d), positive, or negative when
// `bSigned` (the fibre-length check tells the two sides apart). A
// difference beyond the table gives 0.
void LogTrace(const UINT16 *pTrace, int iBlackLevel, bool bSigned, float *pLog);

struct SIGNAL_FIGURE {
    int iBlackLevel; // rounded mean of the baseline
    float fMean;     // mean log value over the 40 samples from 300 on
    float fMax;      // largest log value of the baseline
    float fDelta;    // fMean - fMax: the signal-to-noise figure
};

// The whole processing of a pulsed acquisition: rotation, black level,
// logarithmic trace and figure. `pSamples` (modified), `pTrace` and `pLog`
// hold OPM_TRACE_SAMPLES values.
void SignalFigure(UINT16 *pSamples, UINT16 *pTrace, float *pLog, SIGNAL_FIGURE *pFigure);

// Writes the trace as one "%u\r\n" line per sample; a file that cannot be
// opened is skipped silently (no USB stick).
void WriteTraceFile(const char *strPath, const char *strMode, const UINT16 *pTrace);
