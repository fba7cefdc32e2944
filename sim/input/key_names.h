// The names of the front panel's 18 keys as scripts write them, with the
// key codes the keypad module reports.
#pragma once

#include <string>

namespace siminput
{

// The key code of a name (case-insensitive: "F1", "Enter", "Knob", ...);
// 0 for a name that is not a key.
unsigned KeyCode(const std::string &name);

// Every key name, as the README and error messages list them.
const std::string &KeyNameList();

} // namespace siminput
