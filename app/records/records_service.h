// The records' own thread: reads the barcode scanner, and moves lines kept
// in the instrument's storage to the card once it is back. Started by the
// program after the GUI; stopped at its end, which ends every run.
#pragma once

void StartUnitRecords();
void StopUnitRecords();
