// The instrument's screen in a window on the PC, up to 60 frames a second
// straight from the panel memory, at x1 or x2. The mouse is the touch
// panel (press, drag, release), the keyboard the keypad (key_map.h), the
// wheel the knob.
#pragma once

#include "sim/panel/front_panel.h"

#include <functional>
#include <string>

namespace simpanel
{

// Whether a window could be opened here; false with the reason.
bool DisplayAvailable(std::string &error);

// Shows the window until it is closed or `keep_open` returns false; false
// with `error` filled when no window can be opened (no display).
// `touch_from_mouse` is false when the touch device is mapped to a host
// path: the mouse then does nothing.
bool RunPanelWindow(FrontPanel &panel, unsigned scale, bool touch_from_mouse,
                    const std::function<bool()> &keep_open, std::string &error);

} // namespace simpanel
