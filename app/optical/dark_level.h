// The dark-level readings the breakdown searches start from: the mean and
// noise of the dark signal at one ATT0 code, with the noise floor the
// searches compare against.
#pragma once

#include "app/optical/opm_types.h"

// The dark-level loops bring the level into their window by ATT0 steps;
// a level that can never land in it (a step that jumps across the whole
// window) ends the loop after this many cycles.
enum { OPM_DARK_LEVEL_MAX_CYCLES = 400 };

struct DARK_READING {
    float fStd1; // the noise
    float fStd2; // the noise, at least 1.0: the base of the noise tests
    S32 iMean1;  // the mean
};

// One GetSignalParameter at `uiAtt0`: 0, or OPM_ACQ_TIMEOUT.
S32 ReadDarkLevel(U32 uiAtt0, DARK_READING *pReading);
