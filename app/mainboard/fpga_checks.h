// The FPGA's DDR status and its speaker.
#pragma once

// Reads the DDR status register: true when bit 0 is set and bit 1 clear.
// The status register goes to *puiStatus when it is given.
bool FpgaDdrGood(unsigned int *puiStatus = nullptr);

// Drives the speaker once; the operator judges the sound. Returns 0.
int SpeakerCheck();
