// The OPM adjust window: the fixture's connect button and the automatic
// tuning of the APD voltage, VDD and the two attenuators, one at a time,
// each run by a worker that the window waits for. Each setting's result
// has its own area of the panel.
#pragma once

#include "app/optical/frm_adjust_setinfo.h"
#include "gui/thread.h"

int FrmAdjustInit(void *pWndObj);
int FrmAdjustExit(void *pWndObj);
int FrmAdjustPaint(void *pWndObj);
int FrmAdjustPause(void *pWndObj);
int FrmAdjustResume(void *pWndObj);

// The tuning workers by setting (OPMGUIShare.usCurrAnalog): 0 APD, 1 VDD,
// 2 ATT0, 3 ATT1. The thread argument is the wavelength.
extern const THREADFUNC AdjustAnalogFnc[4];
