// One pulsed acquisition of the APD receiver: the FPGA delivers 512
// samples of baseline before the pulse, then the returned light, 0.04 m of
// fibre per sample. The returned light, at unit APD gain, is the pulse's
// leak through the coupler decaying from the first sample, Rayleigh
// backscatter from the glass (falling with distance by twice the fibre's
// loss, ending where the glass ends) and the Fresnel reflections; all of
// it is multiplied by the APD gain and attenuated twice by a dirty
// connector's loss, and it pulls the inverting receiver down from its dark
// level. Every sample carries the dark signal's noise. A module with a
// pinned trace (`ModuleParams::pinned_return`) delivers that instead.
#pragma once

#include "sim/optical/apd_model.h"
#include "sim/optical/gaussian_noise.h"
#include "sim/optical/module_params.h"

namespace simoptical
{

enum { kBaselineSamples = 512 };

// The returned light at rotated trace index `index`, at unit gain and
// without the connector's loss.
float returned_light(const ModuleParams &params, bool at_1550, float index);

void pulsed_trace(const ModuleParams &params, const DacCodes &codes, float celsius, bool at_1550,
                  GaussianNoise &noise, uint16_t *samples, unsigned count);

} // namespace simoptical
