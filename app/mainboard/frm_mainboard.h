// The main-board FCT window: one button per check, the fixture's connect
// button and the automatic run, with the results in a framed data area.
#pragma once

#include "app/optical/frm_mainboard_setinfo.h"
#include "gui/label.h"
#include "gui/picture.h"

int FrmMainBoardInit(void *pWndObj);
int FrmMainBoardExit(void *pWndObj);
int FrmMainBoardPaint(void *pWndObj);
int FrmMainBoardLoop(void *pWndObj);
int FrmMainBoardPause(void *pWndObj);
int FrmMainBoardResume(void *pWndObj);

// The available and greyed looks of a button; the look only, the button
// keeps taking touches.
int FrmMainBoardSetBtnEnable(GUIPICTURE *pObjBtn, GUILABEL *pObjLbl);
int FrmMainBoardSetBtnDisable(GUIPICTURE *pObjBtn, GUILABEL *pObjLbl);

// What the checks leave running or open for the rest of the run (the
// visible-light worker, the main-board EEPROM's descriptor): stopped and
// closed when the program ends, once no window thread runs any more.
void ReleaseMainBoardWorkers();
