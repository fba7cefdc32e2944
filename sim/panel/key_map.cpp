/*
 * Finds a PC key in a small table and has siminput::KeyCode turn the keypad name beside it into a
 * code.
 */
#include "sim/panel/key_map.h"

#include "sim/input/key_names.h"

namespace simpanel
{
namespace
{

struct KeyMapping {
    SDL_Keycode key;
    const char *keypad_key;
};

// SDL key codes ignore Shift, so the letters work in either case. Several PC keys may share one
// name, as both Enter keys do.
constexpr KeyMapping kMap[] = {
    {SDLK_F1, "F1"},     {SDLK_F2, "F2"},       {SDLK_F3, "F3"},        {SDLK_F4, "F4"},
    {SDLK_F5, "F5"},     {SDLK_ESCAPE, "Esc"},  {SDLK_UP, "Up"},        {SDLK_DOWN, "Down"},
    {SDLK_LEFT, "Left"}, {SDLK_RIGHT, "Right"}, {SDLK_RETURN, "Enter"}, {SDLK_KP_ENTER, "Enter"},
    {SDLK_m, "Menu"},    {SDLK_f, "File"},      {SDLK_s, "Scale"},      {SDLK_u, "Setup"},
    {SDLK_r, "Realt"},   {SDLK_a, "Avg"},       {SDLK_k, "Knob"},
};

} // namespace

unsigned KeypadCode(SDL_Keycode key)
{
    for (const KeyMapping &mapping : kMap)
        if (mapping.key == key)
            return siminput::KeyCode(mapping.keypad_key);
    return 0;
}

} // namespace simpanel
