// What the module's ADC digitises in one acquisition, read from the
// FPGA's set-up registers at the moment of the capture. The FPGA design
// owns these bits; this is how the simulated FPGA reads them:
//   - 4096 samples: only the main board's ADC check acquires that many; the
//     ADC then digitises the main board's check input, not the receiver.
//   - laser control (register 0x06) with bit 8 set and bit 4 clear (0x140):
//     the receiver's test-stimulus input, fed by the fixture, for the
//     channel chosen by the amplifier control's bits 0 to 2.
//   - anything else: the APD receiver. It sees the laser's pulse only when
//     the control outputs (register 1) enable the pulse trigger, bit 2
//     (0x7fc and 0x3ff, never 0x7f8 or 0x3f8); the wavelength is bit 6 of
//     the laser control (set: 1550 nm).
#pragma once

#include <cstdint>

struct fpga_window;

namespace simoptical
{

enum class ReceiverInput { MainBoardAdcCheck, ChannelStimulus, Apd };

ReceiverInput receiver_input(const fpga_window &window);

// Whether the pulse trigger is enabled, and the wavelength chosen.
bool laser_fires(const fpga_window &window);
bool laser_at_1550(const fpga_window &window);

// The receiver channel the amplifier control selects: 6300, 6301, 6303 or
// 6307, or 0 for a code that selects none.
int selected_channel(const fpga_window &window);

} // namespace simoptical
