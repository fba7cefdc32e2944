// The visible light source: a worker thread holds bit 0 of register
// 0x30000002 on while the light is wanted. Each toggle starts or stops it;
// leaving the main-board window keeps the light on.
#pragma once

#include "gui/thread.h"

#include <atomic>

extern GUITHREAD threadVisible;
extern std::atomic<int> VisibleOpen; // set while the light is wanted (window thread writes)
extern std::atomic<int> VisibleOn;   // set while the worker holds the light on
extern int iThreadCreatedFlag;       // 1 from the worker's start to its join

// The worker: keeps the light on until VisibleOpen is cleared.
void *OpenVLS(void *arg);

// Starts the worker when it is not running, stops it when it is. Returns 0.
int VisibleOnOff();

// Stops a running worker: 0 when none runs afterwards, -1 when its join
// failed.
int StopVisibleLight();
