// The reflection peaks of the fibre-length check's logarithmic trace and
// the trace offset they give.
#pragma once

#include "app/optical/opm_types.h"

enum { FIBER_PEAKS = 5 };

// Five searches for the largest positive value of `pWork` (a copy of
// `pLogSig`, OPM_TRACE_SAMPLES values). A candidate from index 10 on must
// look like a reflection in `pLogSig`: within 4 samples either side no
// more than 3.0 below it in total, and among the 10 before and 9 after it
// at most 4 higher (samples past the end of the trace count as neither).
// Position[k] is the k-th accepted candidate, 0 for a rejected one. Each
// candidate from index 62 on is cleared in `pWork` 62 samples back to 61
// ahead, so the next search finds another peak; one below 62 is found
// again.
void FindReflectionPeaks(const float *pLogSig, float *pWork, int Position[FIBER_PEAKS]);

// The earlier peak of the first pair of neighbours in the sorted
// positions less than 5.5 m apart (0.04 m per sample: up to 137 samples),
// minus 22 samples; 0 when there is none. A position of 0 starts no pair.
S32 OffsetFromPeaks(const int Position[FIBER_PEAKS]);
