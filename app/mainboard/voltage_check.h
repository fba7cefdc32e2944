// The main board's supply voltages, measured by the test fixture at
// thirteen test points and shown one per result line with "OK" or "F.".
#pragma once

#include "app/optical/opm_types.h"

// Fills fadcValue and ValFlag and shows the lines; returns the result of
// the last fixture read (0, or the link's status code).
S32 MainBoardFCTShow();
