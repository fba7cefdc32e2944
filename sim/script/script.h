// Scenario scripts: what an operator does on the instrument, one line at
// a time, with the checks of what the screen shows. The whole script is
// read and checked before anything runs, so a typing error never leaves a
// scenario half done.
//
//   tap X Y | press X Y | move X Y | release
//   key NAME | keydown NAME | keyup NAME      (the 18 front-panel keys)
//   knob cw|ccw [N]
//   wait MS                                   (instrument time)
//   wait-text "TEXT" [X Y] [TIMEOUT]          (TIMEOUT in instrument ms)
//   expect-text "TEXT" [X Y]
//   expect-pixel X Y COLOR                    (#RRGGBB or 0xRRGGBB)
//   shot NAME
//   fault NAME on|off
//   temp CELSIUS | temp-ramp FROM TO RATE     (RATE in degrees a minute)
//   power-cut
//   scan "TEXT"                               (the barcode scanner reads TEXT)
//   quit
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simscript
{

enum class Verb {
    Tap,
    Press,
    Move,
    Release,
    Key,
    KeyDown,
    KeyUp,
    Knob,
    Wait,
    WaitText,
    ExpectText,
    ExpectPixel,
    WaitPixel,
    Shot,
    Fault,
    Temp,
    TempRamp,
    PowerCut,
    Scan,
    Quit,
};

struct Step {
    int line = 0;
    std::string source; // the line as written
    Verb verb = Verb::Quit;
    bool has_position = false;
    unsigned x = 0;
    unsigned y = 0;
    unsigned key = 0;
    bool clockwise = true;
    unsigned steps = 1;
    uint64_t ms = 0;         // wait, or wait-text's and wait-pixel's time-out
    uint64_t operations = 0; // power-cut: bus operations until it strikes; 0 at once
    std::string text;        // text to find, shot or fault name
    uint32_t colour = 0;
    bool on = true;
    std::string thermal; // the instrument's thermal setting for temp lines
};

struct Script {
    std::string name; // the file, for messages
    std::vector<Step> steps;
};

// Wait-text's time-out when the line gives none.
constexpr uint64_t kDefaultTextTimeoutMs = 10000;

// The steps of a script's text; empty with `error` ("LINE: reason") at the
// first line that is not a step.
std::optional<std::vector<Step>> ParseScript(const std::string &text, std::string &error);

// Reads and parses a script file; `error` names the file and the line.
std::optional<Script> LoadScript(const std::string &path, std::string &error);

} // namespace simscript
