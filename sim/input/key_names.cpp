/*
 * Translates front panel key names to key codes and lists the names for messages. Both functions
 * walk one table, so a key added there is accepted and listed alike.
 */
#include "sim/input/key_names.h"

#include <strings.h>

namespace siminput
{
namespace
{

struct KeyName {
    const char *name;
    unsigned code;
};

// As the front panel labels them; the codes are the keypad module's.
constexpr KeyName kKeys[] = {
    {"Menu", 1},   {"F1", 2},     {"F2", 3},    {"F3", 4},     {"F4", 5},    {"F5", 6},
    {"Esc", 7},    {"File", 8},   {"Scale", 9}, {"Setup", 10}, {"Up", 11},   {"Left", 12},
    {"Enter", 13}, {"Right", 14}, {"Down", 15}, {"Realt", 16}, {"Knob", 17}, {"Avg", 18},
};

} // namespace

unsigned KeyCode(const std::string &name)
{
    for (const KeyName &key : kKeys)
        if (strcasecmp(name.c_str(), key.name) == 0)
            return key.code;
    return 0;
}

const std::string &KeyNameList()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::string list = [] {
        std::string names;
        for (const KeyName &key : kKeys)
            names += std::string(names.empty() ? "" : ", ") + key.name;
        return names;
    }();
    return list;
}

} // namespace siminput
