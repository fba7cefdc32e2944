// The main menu: the first window, root of the menu tree, with one icon
// for the optical-module tests and one for the main-board tests.
#pragma once

int FrmMainInit(void *pWndObj);
int FrmMainExit(void *pWndObj);
int FrmMainPaint(void *pWndObj);
int FrmMainLoop(void *pWndObj);
int FrmMainPause(void *pWndObj);
int FrmMainResume(void *pWndObj);
