/*
 * Defines the checks' shared results, all zero until a check writes its own.
 */
#include "app/mainboard/mainboard_results.h"

int ValFlag = 0;
float fadcValue[kFixtureValueCount] = {};
int AdcFlag = 0;
float Voltage0avg = 0.0f;
int ArmEepromFlag = 0;
int UsbCheckFlag = 0;
int FPGADDRFlag = 0;
int SDcardFlag = 0;
char powBuff[100] = "";
char rtcBuff[100] = "";
