/*
 * Works out the light, the tone and the recent writes from the register window alone, which it
 * takes as const.
 */
#include "sim/board/fpga_outputs.h"

namespace simboard
{

bool VisibleLightOn(const fpga_window &window)
{
    return fpga_window_configured(&window) &&
           (fpga_window_peek(&window, FPGA_REG_CTRLOUT) & FPGA_CTRLOUT_VISIBLE_LIGHT) != 0;
}

uint16_t SpeakerTone(const fpga_window &window)
{
    if (!fpga_window_configured(&window) || fpga_window_peek(&window, FPGA_REG_SPEAKER_ENABLE) != 1)
        return 0;
    return fpga_window_peek(&window, FPGA_REG_SPEAKER_TONE);
}

std::vector<fpga_write> WritesSince(const fpga_window &window, unsigned long since)
{
    const unsigned long count = fpga_window_write_count(&window);
    std::vector<fpga_write> writes;
    // n counts back from the newest write, which is 0: with 10 writes and since 7 it runs 2, 1, 0.
    // A since beyond the count gives an empty list.
    for (unsigned long n = count > since ? count - since : 0; n-- > 0;) {
        fpga_write write;
        if (fpga_window_recent_write(&window, n, &write))
            writes.push_back(write);
    }
    return writes;
}

} // namespace simboard
