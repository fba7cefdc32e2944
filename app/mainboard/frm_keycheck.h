// The key check window: one picture per front-panel key and for each
// direction of the knob, showing the pressed look while the key is held
// and a short flash per knob step. The operator judges; nothing is kept.
#pragma once

int FrmKeyCheckInit(void *pWndObj);
int FrmKeyCheckExit(void *pWndObj);
int FrmKeyCheckPaint(void *pWndObj);
int FrmKeyCheckLoop(void *pWndObj);
int FrmKeyCheckPause(void *pWndObj);
int FrmKeyCheckResume(void *pWndObj);
