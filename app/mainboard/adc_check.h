// The FPGA's ADC: one acquisition of the level the fixture puts on its
// input, judged by the mean of 1000 samples.
#pragma once

#include "app/records/limits.h"

// Sets the ADC up, acquires and leaves Voltage0avg and `*pResult` (the
// level as the check judges it): 0, or -1 when the FPGA never reported
// ready or done within the bound (the acquisition is stopped then).
int AcquireAdcLevel(float *pResult);

// The check's verdict on a level: inside the limits file's window (0.2
// to 0.3, both excluded, as shipped), which AdcLimit gives.
bool AdcLevelGood(float fResult);
MeasurementLimit AdcLimit();
