/*
 * Decodes the set-up registers into capture choices and stores nothing. Each call peeks the window
 * afresh, so a register changed between two calls shows in the second.
 */
#include "sim/optical/receiver_input.h"

#include "sim/hw/fpga_window.h"

namespace simoptical
{

namespace
{

enum Register : unsigned {
    kAmpCtrl = 0x05,
    kLaserCtrl = 0x06,
};

constexpr unsigned kAdcCheckSamples = 4096;
constexpr uint16_t kPulseTrigger = 0x0004;
constexpr uint16_t kStimulusPath = 0x0100;
constexpr uint16_t kApdPath = 0x0010;
constexpr uint16_t kWaveLen1550 = 0x0040;
constexpr uint16_t kFrontAmpBits = 0x0007;

} // namespace

ReceiverInput receiver_input(const fpga_window &window)
{
    // Tested first, so this sample count wins whatever the laser control holds.
    if (fpga_window_peek(&window, FPGA_REG_ACQ_COUNT) == kAdcCheckSamples)
        return ReceiverInput::MainBoardAdcCheck;
    const uint16_t laser = fpga_window_peek(&window, kLaserCtrl);
    // Both bits are kept but only one may be set: 0x0140 leaves 0x0100 and matches, 0x0150 leaves
    // 0x0110 and falls through to the APD.
    if ((laser & (kStimulusPath | kApdPath)) == kStimulusPath)
        return ReceiverInput::ChannelStimulus;
    return ReceiverInput::Apd;
}

bool laser_fires(const fpga_window &window)
{
    return (fpga_window_peek(&window, FPGA_REG_CTRLOUT) & kPulseTrigger) != 0;
}

bool laser_at_1550(const fpga_window &window)
{
    return (fpga_window_peek(&window, kLaserCtrl) & kWaveLen1550) != 0;
}

int selected_channel(const fpga_window &window)
{
    switch (fpga_window_peek(&window, kAmpCtrl) & kFrontAmpBits) {
    case 0:
        return 6300;
    case 1:
        return 6301;
    case 3:
        return 6303;
    case 7:
        return 6307;
    // Patterns 2, 4, 5 and 6 end here; capture_stimulus then delivers the idle level.
    default:
        return 0;
    }
}

} // namespace simoptical
