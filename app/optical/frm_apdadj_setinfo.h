// The APD adjust window's setters, called with every temperature reading
// and by the APD calibration worker from whatever thread runs them. The
// window copies the texts; a call while the window is not shown does
// nothing.
#pragma once

// The data area (the calibration's info 1).
int FrmApdAdjSetInfo1(char *pInfo);
// The info area (info 2).
int FrmApdAdjSetInfo2(char *pInfo);
// Redraws the empty trace area, clearing the plotted samples.
int initTraceArea(void);
// Makes the E2PROM button available once the calibration has ended.
int SetBtnF3Able(void);
