// The power-management controller's record from "/dev/p89lpc933_0" and
// the battery text the check shows for it.
#pragma once

#include <cstddef>

// Two bytes as the controller's driver delivers them.
struct PWRINFO {
    unsigned char ucStateDc : 1;   // bit 0
    unsigned char ucStateBat : 1;  // bit 1: a battery is present
    unsigned char ucStateFull : 1; // bit 2
    unsigned char ucStateType : 2; // bits 3 and 4: the charger
    unsigned char ucStatePd : 1;   // bit 5
    unsigned char : 2;
    unsigned char ucPowerLevel;
};
static_assert(sizeof(PWRINFO) == 2, "the controller's record");

// A new record (the caller frees it), or NULL when no whole record came.
PWRINFO *Pwr_GetInfo(int iPwrFd);

// The battery text for a record, into strText.
void BatteryText(const PWRINFO &Info, char *strText, size_t len);
