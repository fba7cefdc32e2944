// The scenario harness: the GUI running on a fresh simulated instrument,
// driven through the simulated devices exactly as an operator drives the
// instrument, so that every input travels the real path (reader threads,
// event thread, hit-test, registry, handler in the window thread), and
// checked on the pixels of the simulated screen.
#pragma once

#include "gui/window.h"
#include "platform/sim/clock_page.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/framebuffer.h"
#include "sim/input/input_devices.h"
#include "sim/scenario/wait_until.h"
#include "sim/instrument/program_run.h"
#include "sim/screen/bmp_oracle.h"
#include "sim/screen/text_oracle.h"
#include "sim/station/station.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scenario
{

class Scenario
{
  public:
    // A fresh instrument root holding the supplied font and bitmaps, with
    // the screen, keypad and touch devices, its clock at `speed`.
    explicit Scenario(double speed = 10.0);
    // The same with the test station around the instrument: fixture board,
    // optical module with its driver, the main board's devices. Its keypad
    // appears once the program loads the keypad module, as on the
    // instrument; a scenario with a station runs the whole program.
    struct WithStation {
    };
    Scenario(double speed, WithStation);
    ~Scenario();
    Scenario(const Scenario &) = delete;
    Scenario &operator=(const Scenario &) = delete;

    // Builds the GUI environment as start-up does, starts the framebuffer,
    // keypad and touch threads and calls `first` (made with CreateWindow).
    // False, with the reason on stderr, if the environment is incomplete.
    bool Start(GUIWINDOW *first);
    // Runs the program (the instrument's entry) in a thread of its own.
    void StartProgram(std::function<int()> program);
    // Waits up to `real_seconds` for the program to end by itself, pushed
    // back by the time this process waited for a processor meanwhile.
    bool ProgramEnded(double real_seconds);
    // Sets the exit flag until the program has shut down; its status.
    int StopProgram();
    // Sets the exit flag, joins every thread and releases the environment
    // (or stops the program).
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
    simstation::Station &station() { return *station_; }
    const simscreen::Framebuffer &screen() const { return *screen_; }
    const std::string &root() const { return instrument_.root(); }

    // The screen: one pixel as 0x00RRGGBB, a region row by row, a PNG file.
    unsigned int Pixel(unsigned x, unsigned y) const { return screen_->pixel_rgb(x, y); }
    std::vector<unsigned int> Region(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const;
    bool Screenshot(const std::string &path) const;

    // Whether exactly `text` is shown in `colour` with its first glyph at
    // (x, y), or every place where it is shown inside a region (the
    // strictness is text_oracle.h's).
    bool TextShownAt(const std::string &text, unsigned x, unsigned y, unsigned colour) const;
    std::vector<std::pair<unsigned, unsigned>> FindText(const std::string &text, unsigned colour,
                                                        unsigned x0 = 0, unsigned y0 = 0,
                                                        unsigned x1 = ~0u, unsigned y1 = ~0u) const;

    // The width in pixels of `text` as the instrument lays it out.
    unsigned TextWidth(const std::string &text) const { return Mask(text).width; }
    // Whether exactly `text` is shown in `colour` as a centred label at
    // (x, y), w wide, lays it out: once, centred to a pixel, when it fits;
    // else from the label's left edge, carried over to the next line
    // wherever a glyph would pass the right edge.
    bool TextCentredIn(const std::string &text, unsigned x, unsigned y, unsigned w,
                       unsigned colour) const;

    // Whether the top-left w x h of a supplied picture ("/app/fct/bitmap/...")
    // is shown with its corner at (x, y).
    bool PictureShownAt(const std::string &bitmap, unsigned x, unsigned y, unsigned w,
                        unsigned h) const;

    // The layer of the component a touch at (x, y) would go to now, as the
    // event thread chooses it; -1 when nothing would take it.
    static int TouchLayerAt(unsigned x, unsigned y);

    // Looks at every screen the instrument draws until `on_screen` (which
    // reads only the screen's pixels) holds or `real_seconds` of real time
    // pass (pushed back by the time this process's threads waited for a
    // processor meanwhile): each screen holds the instrument's clock until it has been
    // looked at, so nothing shown is missed however fast the clock runs.
    static bool WaitForScreen(const std::function<bool()> &on_screen, double real_seconds = 10.0);
    // The same through a watch the caller keeps across several waits and the
    // inputs between them: a screen drawn between two waits holds the clock
    // until the next one has looked at it, so a text shown for a moment
    // while the caller was not waiting is seen too.
    static bool WaitForScreen(simplat::ScreenWatch &watch, const std::function<bool()> &on_screen,
                              double real_seconds = 10.0);
    // Waits until `window` is the current (painted) window.
    static bool WaitForWindow(GUIWINDOW *window, double real_seconds = 10.0);

  private:
    simscreen::InkMask Mask(const std::string &text) const;

    simplat::ScopedInstrument instrument_;
    std::shared_ptr<simscreen::Framebuffer> screen_;
    std::shared_ptr<siminput::TouchPanel> touch_;
    std::shared_ptr<siminput::Keypad> own_keypad_;
    std::unique_ptr<simstation::Station> station_;
    siminput::Keypad *keypad_;
    std::vector<GUITHREAD> device_threads_;
    bool started_ = false;
    std::unique_ptr<siminstrument::ProgramRun> program_;
};

} // namespace scenario
