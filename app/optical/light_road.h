// The optical path check at one wavelength, with a 1 to 2 km test fibre
// plugged in: dark level into range with ATT0, the APD code raised to the
// onset of breakdown and backed off by 0x40, then the mean
// signal-to-noise figure of ten pulsed traces against 6.0 (1310 nm) or
// 5.0 (1550 nm).
#pragma once

#include "app/optical/opm_types.h"

// 1 good; -1 bad (figure too low, a wavelength other than 1310 or 1550,
// ATT0 out of range, a dark level that never reached its window, a stop
// during the dark level or the search, an FPGA that stopped answering);
// 0 stopped at the start or right after the search; -2 the APD code
// passed its limit with the noise still low (light on the fibre?); -8 no
// breakdown found within the allowed readings.
S32 LightRoadJust(OTDRWaveLen waveLen);

// The least mean figure of a good path at 1310 or 1550 nm.
float LightRoadGoodFigure(OTDRWaveLen waveLen);
