// What the main-board checks leave for the automatic run's summary. They
// live for the whole run and keep their values when the window is left;
// only the window's thread touches them.
#pragma once

constexpr int kFixtureValueCount = 43;

extern int ValFlag;                         // test points inside their range (13: all)
extern float fadcValue[kFixtureValueCount]; // fixture readings; 99.99999 when not read
extern int AdcFlag;
extern float Voltage0avg; // mean of the ADC samples used
extern int ArmEepromFlag;
extern int UsbCheckFlag;
extern int FPGADDRFlag;
extern int SDcardFlag;
extern char powBuff[100]; // the battery check's last text
extern char rtcBuff[100]; // the RTC check's last good text
