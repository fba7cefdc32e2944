// The APD receiver's physics at one set of DAC codes and one temperature:
// avalanche gain, and the dark signal's level and noise that the
// breakdown searches watch.
//
// The APD bias follows the APD DAC's supply line. The breakdown voltage is
// that line's voltage at the breakdown code, which moves linearly with
// temperature. Below breakdown the avalanche gain follows Miller's law,
// M = 1 / (1 - (V/Vbr)^n): it grows slowly at first and then without bound
// as the bias nears breakdown; at breakdown the diode runs away and the
// receiver sees the runaway gain. The dark current is multiplied by M and
// pulls the level down; its shot noise, multiplied with the excess noise
// of the avalanche, rises as M^1.35 and swamps the receiver's own noise in
// the last few codes before breakdown. That sharp rise is what the
// searches take for the breakdown.
#pragma once

#include "sim/optical/module_params.h"

#include <cstdint>

struct fpga_window;

namespace simoptical
{

// The codes the DACs hold, stuck ones included.
struct DacCodes {
    uint16_t att0, att1, vdd, apd;
};
DacCodes module_codes(const fpga_window &window, const ModuleParams &params);

float breakdown_code(const ModuleParams &params, float celsius);
float apd_gain(const ModuleParams &params, uint16_t apd_code, float celsius);

struct DarkSignal {
    float level; // mean ADC count
    float noise; // one sigma, counts
};
DarkSignal dark_signal(const ModuleParams &params, const DacCodes &codes, float celsius);

} // namespace simoptical
