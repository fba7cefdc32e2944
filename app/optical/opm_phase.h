// The 32-entry sampling-phase table of the acquisition.
#pragma once

#include "app/optical/opm_types.h"

enum { OPM_PHASE_STEPS = 64, OPM_PHASE_WORDS = OPM_PHASE_STEPS / 2 };

// Fills 64 signed phase steps (stored as bytes) for a sampling cycle.
void CalShiftPhase4_90(UCHAR iCycle, UCHAR *buf);
// Writes the table for cycle 210: words 1 to 31 first, word 0 last, so the
// table takes effect when its first entry lands. Returns the sum of the
// results of the first 31 writes.
int OPMSetPhase(void);
