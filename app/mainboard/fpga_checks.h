// The FPGA's DDR status and its speaker.
#pragma once

// Reads the DDR status register: true when bit 0 is set and bit 1 clear.
bool FpgaDdrGood();

// Drives the speaker once; the operator judges the sound. Returns 0.
int SpeakerCheck();
