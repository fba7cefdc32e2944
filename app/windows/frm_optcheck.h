// The optical check window: the optical path check at 1310 nm and 1550 nm
// with a 1 to 2 km test fibre, and the fibre-length deviation with a 5 m
// fibre stored in the tuning record. Both run in the window's thread, each
// with its own result area.
#pragma once

#include "app/optical/opm_types.h"
#include "app/windows/frm_optcheck_setinfo.h"

#include <string>

int FrmOptcheckInit(void *pWndObj);
int FrmOptcheckExit(void *pWndObj);
int FrmOptcheckPaint(void *pWndObj);

// The verdict of one path check as the upper area words it, from
// LightRoadJust's result: "1310 Optical check good" and so on.
std::string OptcheckVerdict(OTDRWaveLen WaveLen, S32 iResult);
