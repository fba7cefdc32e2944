// The window's input as the instrument's: the left mouse button is a
// finger on the touch panel (press, drag, release at the panel's pixels),
// the keyboard is the keypad (key_map.h), the wheel turns the knob.
#pragma once

#include "sim/panel/front_panel.h"

#include <SDL2/SDL_events.h>

namespace simpanel
{

class PanelInput
{
  public:
    // `touch_from_mouse` is false when the touch device is mapped to a
    // host path: the mouse then does nothing.
    PanelInput(FrontPanel &panel, unsigned scale, bool touch_from_mouse)
        : panel_(panel), scale_(scale), touch_(touch_from_mouse)
    {
    }

    // Passes one window event on; false when it closes the window.
    bool Handle(const SDL_Event &event);

  private:
    // The panel reports positions on its own pixels, never outside them.
    unsigned Clamp(int at, unsigned size) const;

    FrontPanel &panel_;
    unsigned scale_;
    bool touch_;
    bool pressed_ = false;
};

} // namespace simpanel
