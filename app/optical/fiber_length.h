// The fibre-length deviation with a 5 m test fibre: one pulsed trace, its
// reflection peaks, and the offset of the fibre's start stored in the
// tuning record.
#pragma once

#include "app/optical/opm_types.h"

#include <cstddef>

// Numbers the check's trace files; grows for the life of the process.
extern S32 num;

// Where the check takes its three working buffers (the heap). It must
// return memory that free() releases, or NULL; a test replaces it to see
// the check without memory.
extern void *(*CalExFiberLenAlloc)(size_t size);

// Measures the offset, copies "Adjust Success" (900 or more) or "Adjust
// Error" with its terminating zero into `result` (at least 15 bytes),
// stores the offset in the record and saves it; returns the offset (0
// without a pair of peaks). Without its buffers, or when the FPGA never
// delivers the trace, the result is "Adjust Error" and 0 and the record
// is left as it was.
S32 CalExFiberLen(char *result);
