// The barcode scanner: a keyboard-class input device (a USB scanner is one)
// whose key events spell the serial and end with Enter. Found in the
// kernel's list of input devices, or named in the station's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr const char *kInputDeviceList = "/proc/bus/input/devices";

// The device of the first input device the list shows with a keyboard
// handler ("kbd"), as its node: "/dev/eventN" where the instrument keeps
// its nodes so, else "/dev/input/eventN"; empty when there is none. `setting`
// other than "auto" is the device itself.
std::string FindScannerDevice(const std::string &setting);

// Turns key events into text: letters, digits, '-', '.', '_' (with shift
// for capitals and '_'); Enter ends the text. A text that grows past 64
// characters is dropped, as no serial is that long.
class ScannerDecoder
{
  public:
    // One input event's type, code and value (1 press, 0 release, 2 repeat).
    std::optional<std::string> Feed(uint16_t type, uint16_t code, int32_t value);

  private:
    std::string text_;
    bool shift_ = false;
    bool overflow_ = false;
};
