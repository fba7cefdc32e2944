// The fixture's serial port "/dev/ttyS0": opening and configuring it, and
// the raw send and receive of one frame. These primitives take no lock;
// the fixture link serialises whole transactions around them.
#pragma once

#include "app/optical/opm_types.h"

#include <termios.h>

#define SERIAL_PORT_PATH "/dev/ttyS0"

// Clears the record and fills it for raw 8N1 transfer at `uBaudRate`
// (a B... code): at least 7 bytes per read, 1.0 s between bytes.
void SetTermios(struct termios *pNewtio, U16 uBaudRate);

// Opens and configures the port: 0, -13 when it is already open (nothing
// touched), -3 when it cannot be opened or configured (port left closed).
S32 SerialInit(void);
// Restores the settings found at open time and closes the port; does
// nothing when it is closed.
void SerialClose(void);
// The port's descriptor, -1 while closed.
S32 SerialPortFd(void);

// Writes `len` bytes and waits until they have left; the write's result.
S32 SerialSendData(U08 *data, U16 len);
// Waits up to 5 s for a reply and reads it into `data` (never more than
// `len` bytes): 0 when exactly command_len + 1 bytes came, -2 on time-out,
// -9 for any other length.
S32 SerialRecvData(U08 *data, U16 len, U32 command_len);
