// One setter per analogue control of the optical module. Values are masked
// to the control's width, never rejected. Each returns 0, or -5 when the
// register write through the driver failed.
#pragma once

#include "app/optical/opm_types.h"

// The last values the amplifier and wavelength setters wrote. Procedures
// that write those registers as whole values leave the shadows alone, so
// the next setter call rebuilds the register from the shadow.
extern U16 CurrCtrl0;
extern U16 CurrCtrl1;

extern const U16 FrontAmpCode[4];
extern const U16 ResistorCode[4];

S32 OPMSetApd(U16 value);
S32 OPMSetVdd(U16 value);
S32 OPMSetApdBias(U16 value);
S32 OPMSetAtt0(U16 value);
S32 OPMSetAtt1(U16 value);
// Bits 0 to 2 of the amplifier control.
S32 OPMSetFrontAmp(U16 value);
// Bits 8 and 9 of the amplifier control.
S32 OPMSetResistorAmp(U16 value);
// Bits 6 and 7 of the laser control.
S32 OPMSetWaveLen(U16 value);
