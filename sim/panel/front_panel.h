// The instrument's front panel as fctbench-sim holds it: the screen's
// memory (shared with the instrument process, which draws into it), the
// touch panel and the keypad with its knob (pipes whose read ends the
// instrument process reads). The window and a script may both operate it,
// each input going through whole.
#pragma once

#include "sim/screen/framebuffer.h"
#include "sim/input/input_devices.h"
#include "sim/instrument/instrument_process.h"
#include "sim/instrument/shared_clock_page.h"

#include <memory>
#include <mutex>

namespace simpanel
{

class FrontPanel
{
  public:
    FrontPanel();

    const simscreen::Framebuffer &screen() const { return *screen_; }
    // The instrument's clock as the panel shares it: its time, and the
    // screen watch.
    simplat::ClockPage &clock() { return clock_.page(); }

    void Press(unsigned x, unsigned y);
    void Move(unsigned x, unsigned y);
    void Release();
    void KeyDown(unsigned key);
    void KeyUp(unsigned key);
    void Knob(bool clockwise, unsigned steps);

    // The instrument lost its power: the screen goes dark and whatever the
    // devices had buffered is lost.
    void PowerOff();

    // The screen and the devices' read ends, for the instrument process.
    siminstrument::Handover Handover() const;

  private:
    std::mutex mutex_;
    siminstrument::SharedClockPage clock_;
    std::shared_ptr<simscreen::Framebuffer> screen_;
    std::shared_ptr<siminput::TouchPanel> touch_;
    std::shared_ptr<siminput::Keypad> keypad_;
};

} // namespace simpanel
