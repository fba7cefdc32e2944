/*
 * Keeps the screen memory, the input devices and the clock page together, and passes each input to
 * its device. Inputs and PowerOff() share one mutex, so calls from several threads cannot mix
 * within an input.
 */
#include "sim/panel/front_panel.h"

#include <cstring>

namespace simpanel
{

// clock_ is declared before the devices, so its page already exists when they receive it.
FrontPanel::FrontPanel()
    : screen_(std::make_shared<simscreen::Framebuffer>(simscreen::FramebufferLayout{})),
      touch_(std::make_shared<siminput::TouchPanel>(clock_.page())),
      keypad_(std::make_shared<siminput::Keypad>(clock_.page()))
{
}

void FrontPanel::Press(unsigned x, unsigned y)
{
    std::lock_guard<std::mutex> lock(mutex_);
    touch_->Press(x, y);
}

void FrontPanel::Move(unsigned x, unsigned y)
{
    std::lock_guard<std::mutex> lock(mutex_);
    touch_->Move(x, y);
}

void FrontPanel::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    touch_->Release();
}

void FrontPanel::KeyDown(unsigned key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keypad_->KeyDown(key);
}

void FrontPanel::KeyUp(unsigned key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keypad_->KeyUp(key);
}

void FrontPanel::Knob(bool clockwise, unsigned steps)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keypad_->Knob(clockwise, steps);
}

// The old instrument process must be gone by now, or it could draw into the cleared screen again;
// InstrumentLink collects it first.
void FrontPanel::PowerOff()
{
    std::lock_guard<std::mutex> lock(mutex_);
    memset(screen_->memory(), 0, screen_->memory_bytes());
    touch_->Drain();
    keypad_->Drain();
    clock_.page().ForgetInstrument();
}

// Leaves `control` and `power_on` for InstrumentLink to fill in.
siminstrument::Handover FrontPanel::Handover() const
{
    siminstrument::Handover handover;
    handover.screen = screen_->memfd();
    handover.touch = touch_->read_end();
    handover.keypad = keypad_->read_end();
    handover.clock = clock_.memfd();
    return handover;
}

} // namespace simpanel
