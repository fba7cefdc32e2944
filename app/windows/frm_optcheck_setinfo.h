// The optical check window's result-area setter. The window copies the
// text; a call while the window is not shown does nothing.
#pragma once

// Result area 1 (upper: the path check) or 2 (lower: the fibre-length
// deviation); other numbers are ignored. Returns 0.
int FrmOptcheckSetDataInfo(char *pInfo, int BtnNo);
