// The OPM adjust window's text setters, called by the optical module
// services from whatever thread runs them. The window copies the text; a
// call while the window is not shown does nothing.
#pragma once

// The info line.
int FrmAdjustSetInfo(char *pInfo);
// A setting's result area: 1 APD, 2 VDD, 3 ATT0, 4 ATT1; other numbers
// are ignored. Returns 0.
int FrmAdjustSetDataInfo(char *pInfo, int BtnNo);
