// The optical FCT menu: the hub of the optical-module side of the station,
// with one icon per optical window and the way back to the main menu.
#pragma once

int FrmOpticalMainInit(void *pWndObj);
int FrmOpticalMainExit(void *pWndObj);
int FrmOpticalMainPaint(void *pWndObj);
int FrmOpticalMainLoop(void *pWndObj);
int FrmOpticalMainPause(void *pWndObj);
int FrmOpticalMainResume(void *pWndObj);
