/*
 * Turns SDL window events into FrontPanel calls and tells the caller whether to keep the window
 * open. pressed_ joins a press, its drags and its release, so motion and release count only after
 * an accepted press.
 */
#include "sim/panel/panel_input.h"

#include "sim/panel/key_map.h"

#include <algorithm>

namespace simpanel
{

bool PanelInput::Handle(const SDL_Event &event)
{
    const auto &layout = panel_.screen().layout();
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        return event.window.event != SDL_WINDOWEVENT_CLOSE;
    case SDL_MOUSEBUTTONDOWN:
        // Without touch_, pressed_ is never set, which silences motion and release as well.
        if (touch_ && event.button.button == SDL_BUTTON_LEFT && !pressed_) {
            pressed_ = true;
            panel_.Press(Clamp(event.button.x, layout.width), Clamp(event.button.y, layout.height));
        }
        return true;
    case SDL_MOUSEMOTION:
        if (pressed_)
            panel_.Move(Clamp(event.motion.x, layout.width), Clamp(event.motion.y, layout.height));
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && pressed_) {
            pressed_ = false;
            panel_.Release();
        }
        return true;
    case SDL_MOUSEWHEEL: {
        int steps = event.wheel.y;
        // A flipped wheel reports the opposite sign; turning it back keeps positive as away from
        // the user.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        if (steps != 0)
            panel_.Knob(steps > 0, static_cast<unsigned>(steps > 0 ? steps : -steps));
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The keypad reports a held key once, not as the PC repeats it.
        const unsigned code = KeypadCode(event.key.keysym.sym);
        if (code == 0 || event.key.repeat != 0)
            return true;
        if (event.type == SDL_KEYDOWN)
            panel_.KeyDown(code);
        else
            panel_.KeyUp(code);
        return true;
    }
    default:
        return true;
    }
}

// At scale 2 and width 800, 1599 gives 799, 1600 is held at 799 and -5 at 0. The signed cast
// matters: dividing by an unsigned scale would turn -5 into a huge number.
unsigned PanelInput::Clamp(int at, unsigned size) const
{
    return static_cast<unsigned>(
        std::clamp(at / static_cast<int>(scale_), 0, static_cast<int>(size) - 1));
}

} // namespace simpanel
