// The OPM FCT window: the optical module's functional test on the fixture
// (connect, voltage check, signal-chain test, EEPROM check, temperature),
// every result a line on the left-hand panel. All tests run in the
// window's own thread.
#pragma once

#include "app/optical/frm_opm_setinfo.h"

int FrmOPMInit(void *pWndObj);
int FrmOPMExit(void *pWndObj);
int FrmOPMPaint(void *pWndObj);
int FrmOPMLoop(void *pWndObj);
int FrmOPMPause(void *pWndObj);
int FrmOPMResume(void *pWndObj);
