// The EEPROM view: the optical module's tuning record as stored, one field
// per line, read once when the window opens. Its back button always leads
// to the optical menu.
#pragma once

#include "include/opm_tuning.h"

#include <string>
#include <vector>

int FrmE2PROMInit(void *pWndObj);
int FrmE2PROMExit(void *pWndObj);
int FrmE2PROMPaint(void *pWndObj);
int FrmE2PROMLoop(void *pWndObj);
int FrmE2PROMPause(void *pWndObj);
int FrmE2PROMResume(void *pWndObj);

enum { E2PROM_LINE_COUNT = 24 };

// The window's 24 lines for a record, in the order they are shown: lines
// 0 to 11 in the left column, 12 to 23 in the right one.
std::vector<std::string> E2PROMLines(const OPM_TUNING &Tunning);
