// The OPM adjust window's tuning workers, one thread entry per setting
// (its table holds them in the order APD, VDD, ATT0, ATT1). The thread
// argument is the wavelength. Each runs its tuning, then shows "Stop" when
// stopped, or the result line in its area and the codes stored in the
// module's tuning record, or the failure's text on the info line; it
// returns the address of its result.
#pragma once

void *OPMAdjustAPDThd(void *arg);
void *OPMAdjustVddThd(void *arg);
void *OPMAdjustAtt0Thd(void *arg);
void *OPMAdjustAtt1Thd(void *arg);
