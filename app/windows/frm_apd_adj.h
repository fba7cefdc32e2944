// The APD adjust window: the APD breakdown calibration over temperature,
// run by a worker beside the window while the window stays responsive.
// Start starts it, Stop ends it, and once it has ended a button leads to
// the EEPROM view. The samples are plotted in the trace area and survive
// the window.
#pragma once

#include "app/optical/frm_apdadj_setinfo.h"

int FrmAPDAdjInit(void *pWndObj);
int FrmAPDAdjExit(void *pWndObj);
int FrmAPDAdjPaint(void *pWndObj);
int FrmAPDAdjLoop(void *pWndObj);
int FrmAPDAdjPause(void *pWndObj);
int FrmAPDAdjResume(void *pWndObj);
