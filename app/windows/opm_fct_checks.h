// The OPM FCT window's checks, run in the window's thread: the voltage
// check of three module supply points and the channel tests of the
// signal-chain test. They write their results on the window's panel.
#pragma once

#include "app/optical/opm_types.h"

// The voltage check: the status of its third fixture reading.
S32 OPMFCTShow(void);

// The channel tests of 6300, 6301, 6303 and 6307. ChnnelMode1 first adjusts
// the attenuators and returns -1 when that fails; all return 0 otherwise.
int ChnnelMode1(void);
int ChnnelMode2(void);
int ChnnelMode3(void);
int ChnnelMode4(void);
