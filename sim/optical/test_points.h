// The optical module's analogue test points as the fixture measures them
// with GET_ADC_VALUE, in volts, before the fixture's reading noise: the
// receiver supply (TP15) and the APD voltage (T70) follow their DACs'
// output stages, the attenuator test points (TP3, TP4) their DACs' offset
// from the balanced code, TP1 the receiver input bias both attenuators
// shift; the other points are fixed supplies, references and grounds.
#pragma once

#include "sim/optical/apd_model.h"
#include "sim/optical/module_params.h"

#include <cstdint>

namespace simoptical
{

// False for a channel that is not a module test point.
bool read_test_point(const ModuleParams &params, const DacCodes &codes, uint8_t channel,
                     float &volts);

// Whether the point follows a DAC (and so carries the reading noise).
bool test_point_follows_dac(uint8_t channel);

} // namespace simoptical
