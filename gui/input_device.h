// What the keypad and touch readers share: opening their device and
// waiting for its records in a way that still lets the program shut down.
#pragma once

// Opens the device read-write and blocking; -1 on failure.
int OpenInputDevice(const char *strDevName);

// Waits until the device has data (1), or returns 0 when the exit flag is
// set or the descriptor can never be read (closed, negative, or beyond
// what select takes). The readers block here rather than in read(), which
// nothing could interrupt at shutdown.
int WaitInputReadable(int iDevFd);

// Reads exactly `len` bytes, gathering pieces and pausing 50 ms after a
// short read; 0 when done, -1 when the exit flag was set meanwhile or the
// device can never be read.
int ReadInputRecord(int iDevFd, void *pRecord, unsigned long len);
