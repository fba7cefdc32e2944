/*
 * Runs the application against simulated devices within the calling process and checks what it
 * draws. Start brings up the GUI with its device threads, while StartProgram runs a whole program
 * function; both call Stop first, so one run ends before the next begins. Input methods feed the
 * simulated touch panel and keypad, and the text and picture checks read the screen memory. As
 * drawing happens on other threads, a check on fresh output belongs in WaitForScreen, which
 * repeats it until it holds or time runs out.
 */
#include "sim/scenario/scenario.h"

#include "app/shell/gui_environment.h"
#include "app/shell/window_pattern.h"
#include "gui/event.h"
#include "gui/framebuffer.h"
#include "gui/keypad.h"
#include "gui/scheduler.h"
#include "gui/touch.h"
#include "platform/sim/patient_deadline.h"
#include "sim/screen/screenshot.h"
#include "sim/instrument/program_run.h"
#include "sim/instrument/supplied_files.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace scenario
{

// keypad_ is a plain pointer to own_keypad_ here and to the station's keypad in the other
// constructor, so the input methods work the same with either.
Scenario::Scenario(double speed)
    : instrument_(speed), screen_(simscreen::InstallFramebuffer()),
      touch_(std::make_shared<siminput::TouchPanel>()),
      own_keypad_(std::make_shared<siminput::Keypad>()), keypad_(own_keypad_.get())
{
    std::string error;
    if (!siminstrument::InstallSuppliedFiles(error))
        throw std::runtime_error("scenario: " + error);
    // The devices are in place before Start or StartProgram can run code that opens these paths.
    simplat::add_device("/dev/event2", touch_);
    simplat::add_device("/dev/keyb0", own_keypad_);
}

// Only the touch panel is added here, as the keypad belongs to the station.
Scenario::Scenario(double speed, WithStation)
    : instrument_(speed), screen_(simscreen::InstallFramebuffer()),
      touch_(std::make_shared<siminput::TouchPanel>()),
      station_(std::make_unique<simstation::Station>()), keypad_(station_->keypad())
{
    std::string error;
    if (!siminstrument::InstallSuppliedFiles(error))
        throw std::runtime_error("scenario: " + error);
    simplat::add_device("/dev/event2", touch_);
}

Scenario::~Scenario()
{
    // The application's threads end before the station goes, so none of them can still be using
    // it. The explicit reset also removes the station ahead of the members destroyed after this
    // body.
    Stop();
    station_.reset();
}

void Scenario::StartProgram(std::function<int()> program)
{
    Stop();
    program_ = std::make_unique<siminstrument::ProgramRun>(std::move(program));
}

// False at once when no program was started; otherwise each try waits a short slice for the end.
bool Scenario::ProgramEnded(double real_seconds)
{
    // Pushed back like every other wait: start-up under an emulator on a
    // busy host takes many times its seconds.
    return program_ != nullptr &&
           WaitUntil([this] { return program_->wait_finished(0.02); }, real_seconds);
}

// -1 means that there was no program to stop.
int Scenario::StopProgram()
{
    if (program_ == nullptr)
        return -1;
    const int status = program_->stop();
    program_.reset();
    return status;
}

bool Scenario::Start(GUIWINDOW *first)
{
    Stop();
    // Set before anything can fail, so that Stop() also cleans up after a start that got only part
    // of the way.
    started_ = true;
    const int iResult = InitializeGUI();
    if (iResult != 0) {
        fprintf(stderr, "scenario: the GUI environment failed at stage %d\n", iResult);
        return false;
    }
    struct DeviceThread {
        THREADFUNC fnEntry;
        void *pArg;
    } threads[] = {{DefaultFbThread, GetCurrFbmap()},
                   {DefaultKeypadThread, GetCurrKeypad()},
                   {DefaultTouchThread, GetCurrTouch()}};
    for (const auto &thread : threads) {
        GUITHREAD Thread;
        if (ThreadCreate(&Thread, thread.fnEntry, thread.pArg) != 0) {
            fprintf(stderr, "scenario: cannot start a device thread\n");
            return false;
        }
        // Only threads that really started are listed, as Stop() joins each entry.
        device_threads_.push_back(Thread);
    }
    return SendMsg_CallWindow(first) == 0;
}

// May be called repeatedly: the program and the GUI are each stopped only if they were started.
void Scenario::Stop()
{
    StopProgram();
    if (!started_)
        return;
    started_ = false;
    // The order matters: the flag tells the threads to leave, the joins wait until they have, and
    // only then is the GUI whose framebuffer, keypad and touch objects they were given released.
    SetExitFlag(1);
    for (GUITHREAD Thread : device_threads_)
        ThreadJoin(Thread, nullptr);
    device_threads_.clear();
    ReleaseGUI();
}

void Scenario::Tap(unsigned x, unsigned y)
{
    Press(x, y);
    Release();
}

void Scenario::Press(unsigned x, unsigned y)
{
    touch_->Press(x, y);
}
void Scenario::Move(unsigned x, unsigned y)
{
    touch_->Move(x, y);
}
void Scenario::Release()
{
    touch_->Release();
}
void Scenario::KeyPress(unsigned key)
{
    keypad_->KeyDown(key);
}
void Scenario::KeyRelease(unsigned key)
{
    keypad_->KeyUp(key);
}

void Scenario::Key(unsigned key)
{
    KeyPress(key);
    KeyRelease(key);
}

void Scenario::Knob(bool clockwise, unsigned steps)
{
    keypad_->Knob(clockwise, steps);
}

// Both corners are included and the pixels come row by row: (10, 5) to (12, 6) gives 3 * 2 = 6 of
// them.
std::vector<unsigned int> Scenario::Region(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const
{
    std::vector<unsigned int> pixels;
    for (unsigned y = y0; y <= y1; y++)
        for (unsigned x = x0; x <= x1; x++)
            pixels.push_back(Pixel(x, y));
    return pixels;
}

bool Scenario::Screenshot(const std::string &path) const
{
    std::string error;
    if (simscreen::WriteScreenPng(*screen_, path, error))
        return true;
    fprintf(stderr, "scenario: %s\n", error.c_str());
    return false;
}

simscreen::InkMask Scenario::Mask(const std::string &text) const
{
    std::string error;
    std::optional<simscreen::InkMask> mask =
        simscreen::RenderText(simplat::host_path("/app/fct/font/unicode.fnt"), text, error);
    // Throws instead of returning an empty mask, so that a failed rendering cannot pass for text
    // missing from the screen.
    if (!mask)
        throw std::runtime_error("scenario: " + error);
    return *mask;
}

bool Scenario::TextShownAt(const std::string &text, unsigned x, unsigned y, unsigned colour) const
{
    return simscreen::MaskShownAt(*screen_, Mask(text), x, y, colour);
}

std::vector<std::pair<unsigned, unsigned>> Scenario::FindText(const std::string &text,
                                                              unsigned colour, unsigned x0,
                                                              unsigned y0, unsigned x1,
                                                              unsigned y1) const
{
    return simscreen::FindMask(*screen_, Mask(text), colour, x0, y0, x1, y1);
}

// Checks two layouts: text that fits must stand once on row `y`, centred in the width `w`, and
// wider text must fill lines from the left edge, broken between characters and not at words.
bool Scenario::TextCentredIn(const std::string &text, unsigned x, unsigned y, unsigned w,
                             unsigned colour) const
{
    // Each glyph takes a pixel of gap on either side; the first one starts
    // at the text's place.
    const unsigned width = TextWidth(text);
    if (width + 2 < w) {
        const auto places = FindText(text, colour, x, y, x + w - 1, y);
        // With x = 10, w = 100 and a text 40 wide, the place is 10 + (100 - 40 - 2) / 2 = 39. A
        // pixel either way is allowed for rounding, so 38 to 40 pass.
        const int centred = static_cast<int>(x + (w - width - 2) / 2);
        return places.size() == 1 && std::abs(static_cast<int>(places[0].first) - centred) <= 1;
    }
    constexpr unsigned kLineStep = 18; // the glyph height and its two gaps
    std::string rest = text;
    for (unsigned line_y = y; !rest.empty(); line_y += kLineStep) {
        // At least one character is taken each round, so the loop ends even if a single glyph is
        // wider than `w`. Six characters of which four fit are looked for as four at `y` and two
        // at `y` + 18.
        size_t fits = 1;
        while (fits < rest.size() && TextWidth(rest.substr(0, fits + 1)) <= w)
            fits++;
        if (!TextShownAt(rest.substr(0, fits), x, line_y, colour))
            return false;
        rest.erase(0, fits);
    }
    return true;
}

bool Scenario::PictureShownAt(const std::string &bitmap, unsigned x, unsigned y, unsigned w,
                              unsigned h) const
{
    std::string error;
    std::optional<simscreen::BmpPixels> picture =
        simscreen::ReadBmpPixels(simplat::host_path(bitmap), error);
    // As with text, an unreadable picture is an error and not a mismatch.
    if (!picture)
        throw std::runtime_error("scenario: " + error);
    return simscreen::PixelsShownAt(*screen_, *picture, x, y, w, h);
}

int Scenario::TouchLayerAt(unsigned x, unsigned y)
{
    return siminstrument::TouchLayerAt(x, y);
}

bool Scenario::WaitForScreen(const std::function<bool()> &on_screen, double real_seconds)
{
    simplat::ScreenWatch watch(simplat::clock_page());
    return WaitForScreen(watch, on_screen, real_seconds);
}

bool Scenario::WaitForScreen(simplat::ScreenWatch &watch, const std::function<bool()> &on_screen,
                             double real_seconds)
{
    simplat::PatientDeadline deadline(real_seconds);
    for (;;) {
        // Read before the check, so a screen drawn while the check runs is not missed: the wait
        // below starts from the older count.
        const uint64_t drawn = watch.Drawn();
        if (watch.Sees(on_screen))
            return true;
        // Tested after the check, so even a wait of zero seconds looks at the screen once.
        if (deadline.Passed())
            return false;
        watch.WaitForNextScreen(drawn, 5);
    }
}

// Says only that the window has become the current one; whether its contents are drawn is for
// WaitForScreen to find out.
bool Scenario::WaitForWindow(GUIWINDOW *window, double real_seconds)
{
    return WaitUntil([window] { return GetCurrWindow() == window; }, real_seconds);
}

} // namespace scenario
