// The optical module's analogue test points as the fixture measures them
// with GET_ADC_VALUE, in volts: the receiver supply (TP15) and the APD
// voltage (T70) follow their DACs, the attenuator test points (TP3, TP4)
// their DACs' offset from the balanced code, TP1 the receiver input bias
// both attenuators shift; the other points are fixed supplies, references
// and grounds. The DAC codes are the FPGA registers that drive them.
#pragma once

#include <cstdint>

struct fpga_window;

namespace simoptical
{

// False for a channel that is not a module test point.
bool read_test_point(const fpga_window &window, uint8_t channel, float &volts);

} // namespace simoptical
