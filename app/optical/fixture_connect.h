// The connect button of the three fixture windows: one press opens the port
// and shakes hands with the fixture, the next press closes it. Each runs to
// completion on the caller's thread and reports on its own window's info
// line: the OPM adjust window, the OPM FCT window, the main-board window.
#pragma once

// Returns the address of its result (0, or SerialInit's code when the port
// could not be opened).
void *SerialInitThd(void *arg);
void *SerialInitThd1(void *arg);
void *SerialInitThd2(void *arg);
