/*
 * Gives the voltage at one ADC channel from a module's parameters and its current DAC codes.
 * Supplies, references and grounds answer with constants, while the other points evaluate their
 * DAC's curve at its code. The two switches must agree: a channel whose voltage is computed from
 * `codes` in read_test_point also belongs in test_point_follows_dac.
 */
#include "sim/optical/test_points.h"

#include <algorithm>

namespace simoptical
{

namespace
{

enum Channel : uint8_t {
    kTp5 = 0,
    kTp6 = 1,
    kTp15 = 2,
    kT70 = 3,
    kVref = 4,
    kGnd1 = 5,
    kTp1 = 6,
    kTp2 = 7,
    kTp3 = 8,
    kTp4 = 9,
    kGnd2 = 10,
    kTp70Vref = 11,
};

} // namespace

bool test_point_follows_dac(uint8_t channel)
{
    switch (channel) {
    case kTp15:
    case kT70:
    case kTp1:
    case kTp3:
    case kTp4:
        return true;
    default:
        return false;
    }
}

bool read_test_point(const ModuleParams &params, const DacCodes &codes, uint8_t channel,
                     float &volts)
{
    switch (channel) {
    case kTp5:
        volts = 5.0f;
        return true;
    case kTp6:
        volts = 3.3f;
        return true;
    case kTp15:
        // A regulator's output stays between 0 V and its input.
        volts = std::clamp(params.vdd.at(codes.vdd), 0.0f, params.vdd_ceiling_volts);
        return true;
    case kT70:
        volts = std::max(params.apd.at(codes.apd), 0.0f);
        return true;
    case kVref:
    case kTp70Vref:
    case kTp2:
        volts = 2.5f;
        return true;
    case kGnd1:
    case kGnd2:
        volts = 0.0f;
        return true;
    case kTp1:
        // Half the sum of both offsets shifts the bias: with 0.2 V and 0.4 V the point sits 0.3 V
        // above receiver_bias_volts.
        volts = params.receiver_bias_volts +
                0.5f * (params.att0.at(codes.att0) + params.att1.at(codes.att1));
        return true;
    case kTp3:
        volts = params.att0.at(codes.att0);
        return true;
    case kTp4:
        volts = params.att1.at(codes.att1);
        return true;
    default:
        // `volts` is left as the caller had it.
        return false;
    }
}

} // namespace simoptical
