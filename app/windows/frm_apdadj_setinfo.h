// The APD adjust window's data-area text setter (its first info line),
// called with every temperature reading from whatever thread reads it. The
// window copies the text; a call while the window is not shown does nothing.
#pragma once

int FrmApdAdjSetInfo1(char *pInfo);
