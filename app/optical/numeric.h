// Small numeric routines of the acquisition and tuning procedures. A count
// of 0 or less (or a missing array) never divides and never reads: the
// averages give 0, the searches give their starting value.
#pragma once

#include "app/optical/opm_types.h"

// x if x > 0, otherwise -x (so 0.0 gives -0.0).
float Abs(float x);
// 0 when |a - b| <= tol; otherwise 1 if a > b, else -1. Its sign steers the
// DAC steps of every tuning loop.
int IsEqual(float a, float b, float tol);
// Integer mean, truncated.
unsigned short GetMeanUint16(UINT16 *pSignal, int iSignalLength);
float GetMeanFloat(float *pSignal, int iSignalLength);
// The largest element, never below -1000.0.
float GetMaxFloat(float *pSignal, int iSignalLength);
// Index of the first occurrence of the largest element if that exceeds 0.0,
// else 0.
int GetMaxIndexFloat(float *pSignal, int iSignalLength);
// Ascending, in place.
void bubble_sort(int *a, int n);
