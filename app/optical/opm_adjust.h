// Closed-loop tuning of the module's VDD, APD voltage and attenuators
// against the fixture's readings of their test points, and the shorter
// attenuator variants of the OPM FCT window's signal-chain test.
#pragma once

#include "app/optical/opm_types.h"

struct OPM_Value {
    U16 reg;   // DAC code
    float adc; // reading in volts
};

struct OPM_TUNING_RESULT {
    OPM_Value Apd_Result[5];
    OPM_Value Vdd_Result[4];
    OPM_Value ApdBias_Result[4];
    OPM_Value Att0_Result[1]; // also the ATT0 code used while ATT1 is tuned
    OPM_Value Att1_Result[1];
    OPM_Value Apd_break_voltage[1];
};

extern OPM_TUNING_RESULT OpmTuningResult;
// The dark level measured after the ATT1 tuning.
extern U32 BlackLevelVoltage;
// Last reading of the tuned test point, last reading of TP1.
extern float adcValue;
extern float adcValue1;

// The tunings' targets: start codes and volts.
extern const U16 VddRegObjValue[4];
extern const float VddObjValue[4];
extern const U16 ApdRegObjValue[5];
extern const float ApdObjValue[5];

// Each returns 0 when every target was reached (or when stopped: the
// worker tells the two apart by the run flag), -8 when a target was
// missed; VDD and APD -1 for a wavelength outside 0 to 2; ATT1 the
// acquisition's code when the dark level could not be measured after it.
S32 OPMAdjustVdd(OTDRWaveLen waveLen);
S32 OPMAdjustAPD(S32 waveLen);
S32 OPMAdjustAtt0(OTDRWaveLen waveLen);
S32 OPMAdjustAtt1(OTDRWaveLen waveLen);

// The OPM FCT window's attenuator adjustments: no texts, nothing stored,
// the code found stays in the DAC. 1 when reached (or stopped with tries
// left), -8 otherwise. The wavelength is not used.
S32 OPMFCTAdjustAtt0(OTDRWaveLen waveLen);
S32 OPMFCTAdjustAtt1(OTDRWaveLen waveLen);
