// What the FPGA drives on the main board, as a test watches it: the visible
// light source (register 1 bit 0), the speaker (enable in register 0x41,
// tone in 0x42), and the register writes in the order they happened. An
// unconfigured FPGA drives nothing.
#pragma once

#include "sim/hw/fpga_window.h"

#include <cstdint>
#include <vector>

namespace simboard
{

bool VisibleLightOn(const fpga_window &window);
// The tone register while the speaker is enabled; 0 while it is silent.
uint16_t SpeakerTone(const fpga_window &window);
// The writes after the first `since` ones (`since` taken from
// fpga_window_write_count), oldest first, as far as the window remembers.
std::vector<fpga_write> WritesSince(const fpga_window &window, unsigned long since);

} // namespace simboard
