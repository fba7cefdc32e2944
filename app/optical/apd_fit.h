// The APD calibration's straight line through the breakdown samples,
// code = k x temperature + b, and its storage in the tuning record.
#pragma once

#include "app/optical/apd_break.h"

// Least squares over the record's samples; k and b unchanged without any.
void Polyfit(float *pk, float *pb, APD_BREAK_PARA *pApd_Break_Para);

// The fit with outliers (more than 8 codes off the line) removed one at a
// time, at most 14. With 10 samples or more the set points derived from b
// and the slope k are stored in the tuning record and saved; the fit is
// reported a success with more than 15 samples. Fewer than 10 samples
// change nothing.
void GetApdCoefficient(float *pk, float *pb, APD_BREAK_PARA *pApd_Break_Para);

// The breakdown code a fitted b stands for, for ChangeOpmTunning: its
// integer part modulo 65536, or 0 (refused as too small) for a b that is
// negative, infinite or not a number.
unsigned short BreakCodeFromFit(float fB);
