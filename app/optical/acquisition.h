// One acquisition of the optical module's FPGA: the set-up writes with
// their pauses, the start, the two status waits, the sample read and the
// end. Every status wait is bounded: an FPGA that never reports would
// otherwise hold the calling window or worker for ever.
#pragma once

#include "app/optical/opm_types.h"

#include <cstddef>

#define OPM_ACQ_CTRL_REG 0x3000002eu
// Holds the number of samples each acquisition reads.
#define OPM_ACQ_COUNT_REG 0x3000001au

// How long either status wait may last, in the instrument's time.
enum { OPM_ACQ_WAIT_BOUND_MS = 2000 };

// One set-up write and the pause after it.
struct OPM_SETUP_WRITE {
    unsigned int uiAddr;
    unsigned int uiValue;
    unsigned long ulPauseMs;
};

struct OPM_ACQ_TIMING {
    unsigned long ulStartPauseMs;   // after writing 1 (start)
    unsigned long ulReadyPollMs;    // after every read while waiting for ready
    unsigned long ulCapturePauseMs; // after writing 2 (capture)
};

void OPMWriteSetup(const OPM_SETUP_WRITE *pWrites, size_t count);

// Starts the acquisition, waits for ready (bit 7), captures, waits for the
// capture (bit 5) and reads `usCount` samples into the cleared buffer.
// 0, or OPM_ACQ_TIMEOUT (with a console line and the acquisition ended)
// when a wait passes its bound; a failed data read leaves zeros.
S32 OPMAcquire(const OPM_ACQ_TIMING &timing, UINT16 *pSamples, U16 usCount);

// Ends the acquisition (writes 0) and lets the FPGA settle for 1 ms.
void OPMEndAcquisition(void);
