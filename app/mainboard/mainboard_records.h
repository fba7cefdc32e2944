// What the main-board checks leave in the unit's record: one step per
// check, written before the check shows its verdict.
#pragma once

#include "app/records/unit_records.h"

// Writes the step with the outcome its measurements give and the text the
// screen shows.
void RecordJudgedStep(RecordedStep &Step, const char *strText);
// The automatic run's summary lines, as flags.
void RecordAutoSummary(uint64_t ulStartedUs, bool bVoltage, bool bEeprom, bool bUsb, bool bDdr,
                       bool bAdc, bool bSdcard);
