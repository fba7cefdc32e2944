// Start-up of the optical module, run once before the GUI starts.
#pragma once

#include "app/optical/opm_types.h"

// Loads the kernel modules, downloads the FPGA bitstream, opens the driver,
// reads the tuning record and programs the start-up register values, in
// that order. The result of the last acquisition set-up write, or -7 when
// "/dev/optic0" cannot be opened (nothing after the open is done then).
S32 OPMTestInit(void);
