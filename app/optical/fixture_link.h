// Transactions with the fixture board: a request frame and, for reads, its
// reply. Only one activity may talk to the fixture at a time, so every
// transaction (and every open or close of the port) holds the link's lock
// from the request to the end of the reply.
#pragma once

#include "app/optical/fixture_codes.h"
#include "app/optical/opm_types.h"

// One GET_ADC_VALUE transaction; on success `*value` holds the reading in
// volts. 0, -12, -2, -9 or -11; `*value` is untouched on failure.
S32 OPMGetAdcValue(AdcChanel chanel, AdcRange range, F32 *value);

// A read with the caller's command and expected reply length (6, or 10 when
// the reply carries a count). `value_len` may be NULL; it receives the count
// of a counted reply. 0, -12, -2, -9 or -11; nothing stored on failure.
S32 OPMGetZhijuAdcValue(AdcChanel chanel, AdcRange range, F32 *value, U32 *value_len, U32 command,
                        U32 command_len);

// Sends a set command; no reply is awaited. The bytes written (4) or -12.
S32 OPMSetDacChnnel(CommandList chanel, AdcRange range);

// The connect toggle's port handling and one handshake try, each under the
// link's lock so that they never cut into another activity's transaction.
S32 FixtureOpenPort(void);
void FixtureClosePort(void);
// 0 when the fixture answered the connect frame, 1 when it answered with
// another echo, or the failing step's status (-12, -2, -9).
S32 FixtureConnectOnce(void);
