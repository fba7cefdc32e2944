// The APD calibration's samples plotted in the APD adjust window's trace
// area: temperature 0 to 80 degrees left to right (x 43 to 672), code 2000
// to 4000 bottom to top (y 281 to 56), each sample a white 3 x 3 block,
// neighbours joined by white lines.
#pragma once

enum { APD_CURVE_POINTS = 100 };

// Where the last DrawCurve put each sample.
extern int iDrawX[APD_CURVE_POINTS];
extern int iDrawY[APD_CURVE_POINTS];

// Plots pApd_Break_Para with the current pen, which ends the call with its
// colour as it found it.
void DrawCurve(void);
