// fctbench-sim's command line: what the test engineer chose, checked
// before anything is created, so a mistyped option never leaves a root or
// a file behind.
#pragma once

#include "sim/board/strapping_pins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simcli
{

// One instrument device served by a host path instead of its model.
struct DeviceMapping {
    std::string device;    // "/dev/ttyS0", "/dev/event2" or "/dev/keyb0"
    std::string host_path; // opened as it stands, in real time
};

struct Options {
    std::string root = "sim-root";
    double speed = 1.0;
    double seconds = 0.0; // 0: no limit
    simboard::StrappingPins::Levels strapping = simboard::StrappingPins::kDefault;
    bool headless = false;
    std::string script;
    std::string shots = "sim-shots";
    uint32_t seed = 1;
    // The optical module drawn from the production spread with `seed`, in
    // place of the nominal one: a different module for each seed.
    bool random_module = false;
    std::vector<std::string> faults;
    std::string thermal;
    std::string trace_bus;
    std::vector<DeviceMapping> maps;
    unsigned int scale = 1;

    // The host path that stands for `device`, or empty for its model.
    std::string mapped(const std::string &device) const;
};

enum class Parsed {
    Run,
    Help,
    Refused, // `error` names the offending argument
};

Parsed ParseOptions(int argc, const char *const *argv, Options &options, std::string &error);

// The usage text printed by --help.
std::string Usage(const char *program);

} // namespace simcli
