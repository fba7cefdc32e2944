// The optical module's temperature, from the sensor behind the driver.
#pragma once

// Stores the temperature in degrees Celsius and returns the driver's result
// (0); -1 with `*pTempValue` untouched when the sensor cannot be read.
// Every reading is also shown on the APD adjust window's data line.
int GetOpmTemperature(int iOpmFd, float *pTempValue);
