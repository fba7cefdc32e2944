// The APD breakdown search: at the present temperature, the APD code at
// which the dark signal's noise rises sharply, kept with the temperature
// as one sample of the calibration.
#pragma once

#include "app/optical/opm_types.h"

enum { APD_BREAK_SAMPLES = 50 };

// The breakdown searches' APD codes: steps up while the noise stays low,
// back when it ran away, the limit no search goes past, and where the code
// rests between searches, safely below breakdown.
enum {
    OPM_APD_STEP_UP = 16,
    OPM_APD_STEP_BACK = 4,
    OPM_APD_LIMIT = 0xf20,
    OPM_APD_REST = 0x800,
};

struct APD_BREAK_PARA {
    U16 iVolt[APD_BREAK_SAMPLES];   // breakdown APD codes
    float fTemp[APD_BREAK_SAMPLES]; // module temperatures, ascending
    S32 iNum;                       // valid samples
};

// The samples of the APD adjust window's calibration; the window
// allocates them on its first visit and they live for the process.
extern APD_BREAK_PARA *pApd_Break_Para;

// The ATT0 code for the dark statistics (initially 800): set from the
// record at the start of a calibration, moved by each search's dark-level
// step and carried from one search to the next.
extern U32 iATT0;

// One search; on success the sample is added (samples stay sorted by
// temperature) and shown on the APD window's info area. 0 when a sample
// was added; -1 when stopped, when the APD code ran past its limit, when
// the dark level never reached its window or when the record is full;
// OPM_ACQ_TIMEOUT when the FPGA stopped answering.
int GetBreakVoltage(APD_BREAK_PARA *pApd_Break_Para);
