// Register 0x30000002 carries the visible light (bit 0), control bits of
// the main-board checks and the optical module's bus lines, and has
// several writers. The application's own read-modify-writes of it (the
// light's worker, the checks' control bits, the module's EEPROM bus) go
// through here, one at a time, so that none undoes another's bits; the
// driver changes the bus lines only inside its own requests, between
// which the lines rest released.
#pragma once

// Reads the register, holds it `ulHoldMsec`, clears the bits of uiClear,
// sets those of uiSet and writes it back: the write's result (0), or -1
// when the read or the write failed. `*pWritten` (if not NULL) gets the
// value written.
int UpdateCtrlOutReg(unsigned int uiClear, unsigned int uiSet, unsigned long ulHoldMsec,
                     unsigned int *pWritten);
