// One line of a unit record: its members in order, sealed with the CRC-32
// of everything before its last member, and the reader's check of a line
// as it lies in the file (never re-serialised).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using RecordJson = nlohmann::ordered_json;

// `body` is an object whose members are the line's, in order, without
// "crc". The sealed line: body,"crc":"hhhhhhhh"} and a line feed.
std::string SealLine(const RecordJson &body);

struct LineCheck {
    bool good = false; // the CRC fits and the line is a JSON object with its members
    int64_t seq = -1;
    std::string type;
    std::string run;
};

// `line` without its line feed.
LineCheck CheckLine(const std::string &line);

// A float as the check compares it, recorded by its shortest decimal, so
// that 1.0190907f reads back as 1.0190907 and not as the double nearest it.
double RecordFloat(float value);
