// A USB barcode scanner as the kernel shows it: a keyboard-class input
// device ("/dev/input/event3", listed in "/proc/bus/input/devices" with a
// keyboard handler) whose key records type what it read, then Enter.
#pragma once

#include "sim/input/input_devices.h"

#include <string>

namespace siminput
{

constexpr const char *kScannerDevice = "/dev/input/event3";

class BarcodeScanner : public PipeDevice
{
  public:
    explicit BarcodeScanner(simplat::ClockPage &page = simplat::clock_page())
        : PipeDevice(page.scanner, page)
    {
    }
    // A text the scanner read: false, and nothing sent, for a character
    // that no key of a US keyboard layout gives (letters, digits, '-', '.',
    // '_', space).
    bool Type(const std::string &text);
};

// Writes the kernel's list of input devices below the instrument root: the
// touch panel, and the scanner when `with_scanner` (the keypad is not an
// input device: its module has a device of its own).
void WriteInputDeviceList(bool with_scanner);

} // namespace siminput
