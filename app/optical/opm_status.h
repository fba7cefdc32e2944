// Status codes of the optical module services, their operator texts, and
// the three reporters that show a code on the info line of the window that
// started the operation.
#pragma once

#include "app/optical/opm_types.h"

enum OpmStatus {
    OPM_OK = 0,
    OPM_INVALID_WAVE_LEN = -1,
    OPM_SERIAL_TIMEOUT = -2,
    OPM_SERIAL_OPEN_FAILED = -3,
    OPM_REG_READ_FAILED = -4,
    OPM_REG_WRITE_FAILED = -5,
    OPM_FPGA_INIT_FAILED = -6,
    OPM_DEVICE_OPEN_FAILED = -7,
    OPM_ADJUST_TRIES_OUT = -8,
    OPM_RECV_LENGTH_ERROR = -9,
    OPM_UNKNOWN_ERROR = -10,
    OPM_RECV_CHANNEL_ERROR = -11,
    OPM_SERIAL_WRITE_FAILED = -12,
    OPM_SERIAL_REOPEN = -13,
    // The FPGA never reported an acquisition ready or captured.
    OPM_ACQ_TIMEOUT = -14,
};

// The operator text of a code; "Unkown Error." for anything outside -1 to
// -14 except -10's own entry, which reads the same.
const char *OPMStatusText(S32 iCode);

// Each shows the code's text and returns 0.
S32 OPMAdjustErrorHandler(S32 iCode);
S32 OPMOPMErrorHandler(S32 iCode);
S32 MainBoardErrorHandler(S32 iCode);
