// The scenario harness: the GUI running on a fresh simulated instrument,
// driven through the simulated devices exactly as an operator drives the
// instrument, so that every input travels the real path (reader threads,
// event thread, hit-test, registry, handler in the window thread).
#pragma once

#include "gui/window.h"
#include "platform/sim/sim_platform.h"
#include "sim/input/input_devices.h"

#include <functional>
#include <memory>
#include <string>

namespace scenario
{

class Scenario
{
  public:
    // A fresh instrument root with the keypad and touch devices, its clock
    // at `speed`.
    explicit Scenario(double speed = 10.0);
    ~Scenario();
    Scenario(const Scenario &) = delete;
    Scenario &operator=(const Scenario &) = delete;

    // Builds the GUI runtime (message and event objects, scheduler, event,
    // keypad and touch threads) and calls `first`, made with CreateWindow.
    // False, with the reason on stderr, if any part cannot be built.
    bool Start(GUIWINDOW *first);
    // Sets the exit flag, joins every thread and releases the runtime.
    void Stop();

    // Touch input at screen pixels.
    void Tap(unsigned x, unsigned y);
    void Press(unsigned x, unsigned y);
    void Move(unsigned x, unsigned y);
    void Release();
    // Key codes as on the front panel (GUIKEY_*).
    void KeyPress(unsigned key);
    void KeyRelease(unsigned key);
    void Key(unsigned key);
    void Knob(bool clockwise, unsigned steps = 1);

    siminput::TouchPanel &touch() { return *touch_; }
    siminput::Keypad &keypad() { return *keypad_; }
    const std::string &root() const { return instrument_.root(); }

    // Polls `condition` until it holds or `real_seconds` of real time pass.
    static bool WaitUntil(const std::function<bool()> &condition, double real_seconds = 10.0);
    // Waits until `window` is the current (painted) window.
    static bool WaitForWindow(GUIWINDOW *window, double real_seconds = 10.0);

  private:
    struct Runtime;
    simplat::ScopedInstrument instrument_;
    std::shared_ptr<siminput::TouchPanel> touch_;
    std::shared_ptr<siminput::Keypad> keypad_;
    std::unique_ptr<Runtime> runtime_;
};

} // namespace scenario
