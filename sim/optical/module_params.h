// The simulated optical module's make-up: every figure that differs from
// module to module or that a test wants to move, as plain state. The
// defaults are a nominal module in good health with a good test fibre
// plugged in; random_module() draws a module from the production spread.
//
// Units: DAC codes are the 12-bit values of the FPGA registers that drive
// them; ADC levels are counts of the receiver's 16-bit ADC. The receiver
// is inverting: light and APD dark current pull the level down from the
// dark level, which sits near the top of the range.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace simoptical
{

// A straight line through two (code, volts) points: a DAC's output stage
// as the fixture measures it on the stage's test point.
struct DacLine {
    float code0, volts0, code1, volts1;
    float at(float code) const
    {
        return volts0 + (code - code0) * (volts1 - volts0) / (code1 - code0);
    }
    // The code that gives `volts`.
    float code_for(float volts) const
    {
        return code0 + (volts - volts0) * (code1 - code0) / (volts1 - volts0);
    }
};

// A Fresnel reflection on the trace: a connector, a splice with an air gap
// or a cleaved fibre end. The receiver's impulse response turns the
// reflected pulse into a Gaussian hump `width` samples wide (one sigma).
struct Reflection {
    float position; // sample index in the rotated trace (0.04 m per sample)
    float counts;   // height at unit APD gain
};

// The module's DAC registers (FPGA register indexes).
enum DacRegister : unsigned {
    kAtt0Dac = 0x07,
    kAtt1Dac = 0x08,
    kVddDac = 0x09,
    kApdDac = 0x0a,
};

struct ModuleParams {
    // --- Test points (GET_ADC_VALUE through the fixture) ---------------
    // VDD regulator: 1.5 V at 0x420 to 3.0 V at 0x810; it cannot go above
    // its input, so a module with a weak regulator tops out early.
    DacLine vdd{0x420, 1.5f, 0x810, 3.0f};
    float vdd_ceiling_volts = 3.3f;
    // APD bias supply (T70): 25 V at 0x1b0 to 45 V at 0x9c3, about
    // 103 codes per volt.
    DacLine apd{0x1b0, 25.0f, 0x9c3, 45.0f};
    // The attenuators' test points read their offset from the balanced
    // code, 0.5 mV per code.
    DacLine att0{0x4c0, 0.0f, 0x4c1, 0.0005f};
    DacLine att1{0x3d0, 0.0f, 0x3d1, 0.0005f};
    // The receiver input's bias at TP1, which both attenuators shift.
    float receiver_bias_volts = 1.25f;
    // Reading noise of the fixture's ADC (one sigma).
    float test_point_noise_volts = 0.001f;

    // --- Dark level -----------------------------------------------------
    // The dark level with both attenuators at their balanced codes; ATT0
    // is the offset DAC that sets it (a higher code lowers it), ATT1
    // moves it a little.
    float dark_level = 60500.0f;
    float dark_per_att0_code = 25.0f;
    float dark_per_att1_code = 5.0f;
    // The receiver's own noise (one sigma), present at every APD bias.
    float dark_noise = 3.0f;

    // --- APD ----------------------------------------------------------
    // The breakdown code: the APD DAC code whose bias equals the
    // breakdown voltage. InGaAs APDs move by 0.1 to 0.2 V per degree,
    // 10 to 20 codes of this DAC.
    float breakdown_code_25c = 2675.0f;
    float breakdown_codes_per_degree = 15.0f;
    // Avalanche gain below breakdown (Miller): M = 1 / (1 - (V/Vbr)^n).
    float miller_exponent = 3.0f;
    // At and past breakdown the diode runs away; the receiver sees the
    // gain held at this value.
    float runaway_gain = 5000.0f;
    // Multiplied dark-current noise: counts x M^exponent (the gain times
    // the square root of the excess noise factor, F = M^0.7 for InGaAs).
    float multiplied_noise = 0.01f;
    float multiplied_noise_exponent = 1.35f;
    // Multiplied dark current: counts the level falls per unit of gain.
    float dark_current = 1.0f;

    // --- Pulsed traces --------------------------------------------------
    // Rayleigh backscatter right after the pulse, per unit of gain, and
    // the fibre's loss (dB per km, one way). Backscatter falls as
    // lambda^-4, so 1550 nm returns about half of 1310 nm.
    float backscatter_1310 = 21.0f;
    float backscatter_1550 = 11.5f;
    float fibre_loss_db_per_km_1310 = 0.33f;
    float fibre_loss_db_per_km_1550 = 0.19f;
    // Where the glass ends (rotated sample index): backscatter stops
    // there. A 1 to 2 km test fibre ends beyond the trace.
    float fibre_end = 1.0e6f;
    // The pulse leaking through the coupler into the receiver: a tail
    // that starts at the pulse and decays within a few samples.
    float near_end = 1100.0f;
    float near_end_decay = 6.0f;
    std::vector<Reflection> reflections{{960.0f, 600.0f}};
    float reflection_width = 6.0f;
    // A trace pinned to exact counts, for a test that needs the trace's
    // figures on a chosen value (a threshold, a float either side of it):
    // when not empty, a pulsed acquisition delivers the dark level's ADC
    // count without noise, and from the pulse on that count less
    // pinned_return[i] at rotated sample i (nothing past the list's end),
    // whatever the fibre, the gain, the connector and the noise. No real
    // module does this; the dark statistics the searches take stay as
    // they are.
    std::vector<uint16_t> pinned_return;

    // --- Faults ----------------------------------------------------------
    // A dirty connector in the laser's path: the pulse and everything it
    // brings back pass it, so the returned signal falls by twice its loss.
    float connector_loss_db = 0.0f;
    // Continuous light on the fibre: its photocurrent through the bias
    // supply's series resistor holds the APD this far below breakdown,
    // so the noise never rises however high the bias code goes.
    bool light_on_fibre = false;
    float light_bias_drop_volts = 2.0f;
    // DAC registers whose output stays at a code whatever is written.
    std::map<unsigned, uint16_t> stuck_dacs;

    // --- The receiver channels' test stimulus (OPM FCT signal chain) ----
    // The channel selected by the amplifier control's front-amplifier
    // bits reads the fixture's stimulus when the fixture switched its
    // multiplexer to the same channel: high for VOLTAGE_0, low for
    // VOLTAGE_1. Any other channel reads its idle level.
    float stimulus_high = 61000.0f;
    float stimulus_low = 12000.0f;
    float channel_idle = 32000.0f;
    float stimulus_noise = 40.0f;
    // Channels (6300, 6301, 6303, 6307) whose stage is dead: always idle.
    std::vector<int> dead_channels;
};

// A module drawn from the production spread: DAC stages within 1 % and
// 10 mV, balanced attenuator codes within 24 codes, the dark level within
// 1500 counts, the breakdown code at 25 degrees between 2500 and 2900 and
// its slope between 11 and 19 codes per degree (so that it stays within
// 2000 to 4000 from 0 to 80 degrees).
ModuleParams random_module(uint32_t seed);

// The test fibres the procedures expect on the module's port. A 1 to 2 km
// fibre (the defaults): a low front-connector reflection and glass beyond
// the trace. A 5 m fibre: strong reflections at the front connector and at
// the cleaved far end, 125 samples later, and no glass after it. Nothing
// plugged: the open port reflects, and nothing follows.
void plug_long_fibre(ModuleParams &params);
void plug_five_metre_fibre(ModuleParams &params);
void unplug_fibre(ModuleParams &params);

// A dark level that neither the attenuators nor the APD move, without
// noise: every sample of a dark acquisition reads `level` (for a test
// that puts the level on a window's limit).
void hold_dark_level(ModuleParams &params, float level);

} // namespace simoptical
