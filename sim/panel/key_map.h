// The PC keyboard as the instrument's keypad, in the window:
//   F1 to F5       F1 to F5           Esc           Esc
//   arrow keys     Up, Down, Left, Right
//   Enter          Enter (either Enter key)
//   M  Menu        F  File            S  Scale      U  Setup
//   R  Realt       A  Avg             K  pushing the knob
// and the mouse wheel turns the knob (away from you: clockwise).
#pragma once

#include <SDL2/SDL_keycode.h>

namespace simpanel
{

// The keypad's key code for a PC key, 0 for a key that is not mapped.
unsigned KeypadCode(SDL_Keycode key);

} // namespace simpanel
