// The module's tuning record: its working copy, reading and saving it at
// position 0 of the driver's parameter area, and deriving the APD set
// points from a breakdown code.
#pragma once

#include "app/optical/opm_types.h"
#include "include/opm_tuning.h"

// The working copy, with the built-in defaults until a record is read.
extern OPM_TUNING cOpmTunning;
// Every procedure reaches the record through this pointer.
extern POPM_TUNING pOpmTunning;

// Reads the record from the module and dumps it to standard output. A read
// that does not deliver the whole record leaves the record as it was.
void GetOpmTunning(void);
// The same read without the dump: whether the whole record arrived.
bool ReadStoredTunning(void);
void SaveOpmTunning(void);

// Breakdown codes below this cannot give the lowest set point.
enum { OPM_MIN_BREAK_VOLTAGE = 1600 };

// Derives the five APD set points from a breakdown code and stores the
// reference temperature and the slope; the record is not saved here.
void ChangeOpmTunning(unsigned short ibreakvoltage, float ftemp, float k);
