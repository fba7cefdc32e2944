#include "sim/script/script_runner.h"

#include "platform/sim/patient_deadline.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/bmp_oracle.h"
#include "sim/screen/text_oracle.h"
#include "sim/screen/screenshot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace simscript
{
namespace
{

// A wait's time-out is the instrument's own time, and never less than
// this much real time, plus the time the instrument's threads waited for a
// processor meanwhile: the application's own computing (its start-up, a
// fit) takes real time while the clock runs on, so a loaded machine or a
// sanitizer build would otherwise fail a script whose instrument is merely
// slow. However busy the machine, a wait ends after the longest time. An
// instrument whose clock has stood still this long is stuck.
constexpr double kLeastWaitSeconds = 30.0;
constexpr double kLongestWaitSeconds = 300.0;
constexpr double kStillClockSeconds = 120.0;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

using Clock = std::chrono::steady_clock;

Clock::duration RealTime(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class Runner
{
  public:
    Runner(const Script &script, RunContext &context) : script_(script), context_(context) {}

    Outcome Run()
    {
        const std::vector<Step> &steps = script_.steps;
        for (size_t i = 0; i < steps.size(); i++) {
            const Step &step = steps[i];
            std::string reason;
            // The touch first waits for the point to take it: the watch for
            // the wait after it begins only then, since a screen it held
            // meanwhile could keep the window from lifting its shield.
            const bool ready = !IsTouch(step.verb) || AwaitTouchable(step, reason);
            if (ready && i + 1 < steps.size() && IsInput(step.verb) &&
                IsScreenWait(steps[i + 1].verb) && !watch_)
                watch_.emplace(context_.panel.clock());
            if (!ready || context_.interrupted(reason) || !Do(step, reason)) {
                Fail(step, reason);
                return Outcome::Failed;
            }
            if (step.verb == Verb::Quit)
                return Outcome::Quit;
        }
        return Outcome::Held;
    }

  private:
    // What the operator's hands do: the instrument answers at once, and the
    // screens it draws before the next step looks may last only a moment.
    static bool IsInput(Verb verb)
    {
        switch (verb) {
        case Verb::Tap:
        case Verb::Press:
        case Verb::Move:
        case Verb::Release:
        case Verb::Key:
        case Verb::KeyDown:
        case Verb::KeyUp:
        case Verb::Knob:
            return true;
        case Verb::Wait:
        case Verb::WaitText:
        case Verb::ExpectText:
        case Verb::ExpectPixel:
        case Verb::WaitPixel:
        case Verb::Shot:
        case Verb::Fault:
        case Verb::Temp:
        case Verb::TempRamp:
        case Verb::PowerCut:
        case Verb::Scan:
        case Verb::Quit:
            return false;
        }
        return false;
    }

    // The steps that put a finger on the screen.
    static bool IsTouch(Verb verb) { return verb == Verb::Tap || verb == Verb::Press; }

    static bool IsScreenWait(Verb verb)
    {
        return verb == Verb::WaitText || verb == Verb::WaitPixel;
    }

    bool Do(const Step &step, std::string &reason)
    {
        simpanel::FrontPanel &panel = context_.panel;
        switch (step.verb) {
        case Verb::Tap:
            panel.Press(step.x, step.y);
            panel.Release();
            return true;
        case Verb::Press:
            panel.Press(step.x, step.y);
            return true;
        case Verb::Move:
            panel.Move(step.x, step.y);
            return true;
        case Verb::Release:
            panel.Release();
            return true;
        case Verb::Key:
            panel.KeyDown(step.key);
            panel.KeyUp(step.key);
            return true;
        case Verb::KeyDown:
            panel.KeyDown(step.key);
            return true;
        case Verb::KeyUp:
            panel.KeyUp(step.key);
            return true;
        case Verb::Knob:
            panel.Knob(step.clockwise, step.steps);
            return true;
        case Verb::Wait:
            return WaitInstrumentTime(static_cast<uint64_t>(step.ms) * 1000u, reason);
        case Verb::WaitText:
            return WaitText(step, reason);
        case Verb::ExpectText:
            return ExpectText(step, reason);
        case Verb::ExpectPixel:
            return ExpectPixel(step, reason);
        case Verb::WaitPixel:
            return WaitPixel(step, reason);
        case Verb::Shot:
            return Shot(step.text, reason);
        case Verb::Fault:
            return context_.link.Request("fault " + step.text + (step.on ? " on" : " off"), reason);
        case Verb::Temp:
        case Verb::TempRamp:
            return context_.link.Request("thermal " + step.thermal, reason);
        case Verb::PowerCut:
            return step.operations == 0
                       ? context_.link.PowerCut(reason)
                       : context_.link.Request("power-cut-at " + std::to_string(step.operations),
                                               reason);
        case Verb::Scan:
            return context_.link.Request("scan " + step.text, reason);
        case Verb::Quit:
            return true;
        }
        return true;
    }

    // A window shields itself while a handler works and lifts the shield a
    // moment after showing the result; an operator's finger is never that
    // quick, a script is. A touch waits until the point takes touches, or
    // the least real time has passed (then it goes where it goes); false
    // only when the run is interrupted meanwhile.
    bool AwaitTouchable(const Step &step, std::string &reason)
    {
        const std::string request =
            "touchable " + std::to_string(step.x) + " " + std::to_string(step.y);
        simplat::PatientDeadline deadline(kLeastWaitSeconds, kLongestWaitSeconds,
                                          context_.link.Pid());
        std::string shielded;
        while (!context_.link.Request(request, shielded) && !deadline.Passed()) {
            if (context_.interrupted(reason))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits in slices, so that Ctrl-C, the time limit or a closed window
    // end it at once.
    bool Sleep(double real_seconds, std::string &reason)
    {
        const Clock::time_point limit = Clock::now() + RealTime(real_seconds);
        while (Clock::now() < limit) {
            if (context_.interrupted(reason))
                return false;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(kPollInterval, limit - Clock::now()));
        }
        return true;
    }

    // Waits until `us` of the instrument's own time have passed: a held
    // clock makes the wait longer in real time, never shorter.
    bool WaitInstrumentTime(uint64_t us, std::string &reason)
    {
        const simplat::ClockPage &clock = context_.panel.clock();
        const uint64_t until = clock.InstrumentTimeUs() + us;
        for (uint64_t now = clock.InstrumentTimeUs(); now < until; now = clock.InstrumentTimeUs()) {
            const double left = static_cast<double>(until - now) / 1e6 / context_.speed;
            if (!Sleep(std::min(left, std::chrono::duration<double>(kPollInterval).count()),
                       reason))
                return false;
        }
        return true;
    }

    std::optional<simscreen::InkMask> Mask(const std::string &text, std::string &reason)
    {
        std::optional<simscreen::InkMask> mask =
            simscreen::RenderText(simplat::host_path("/app/fct/font/unicode.fnt"), text, reason);
        if (mask && mask->width == 0) {
            reason = "the text has no ink to look for";
            return std::nullopt;
        }
        return mask;
    }

    bool Shown(const Step &step, const simscreen::InkMask &mask) const
    {
        const simscreen::Framebuffer &screen = context_.panel.screen();
        const simscreen::TextFinder finder(mask);
        if (step.has_position)
            return finder.ShownAt(screen, step.x, step.y);
        return finder.ShownAnywhere(screen);
    }

    std::string Where(const Step &step) const
    {
        return step.has_position ? " at " + std::to_string(step.x) + " " + std::to_string(step.y)
                                 : std::string(" anywhere on the screen");
    }

    bool ExpectText(const Step &step, std::string &reason)
    {
        std::optional<simscreen::InkMask> mask = Mask(step.text, reason);
        if (!mask)
            return false;
        if (Shown(step, *mask))
            return true;
        reason = "\"" + step.text + "\" is not shown" + Where(step);
        return false;
    }

    // Looks at every screen the instrument draws until `holds` or the
    // step's time-out in instrument time (and the least real time) has
    // passed; `failed` says what was not seen. Each screen holds the instrument's clock
    // until it has been looked at, so a state shown for a moment is seen at any speed.
    bool WaitFor(const Step &step, const std::function<bool()> &holds,
                 const std::function<std::string()> &failed, std::string &reason)
    {
        const simplat::ClockPage &clock = context_.panel.clock();
        const uint64_t until = clock.InstrumentTimeUs() + step.ms * 1000u;
        simplat::PatientDeadline least_real_time(kLeastWaitSeconds, kLongestWaitSeconds,
                                                 context_.link.Pid());
        uint64_t last_us = 0;
        Clock::time_point last_moved = Clock::now();
        // The watch the step before began, so that the screens its input
        // brought held the clock until this look; it ends with the wait.
        simplat::ScreenWatch &watch = watch_ ? *watch_ : watch_.emplace(context_.panel.clock());
        const struct EndWatch {
            std::optional<simplat::ScreenWatch> &watch;
            ~EndWatch() { watch.reset(); }
        } end_watch{watch_};
        for (;;) {
            const uint64_t drawn = watch.Drawn();
            if (watch.Sees(holds))
                return true;
            const uint64_t now_us = clock.InstrumentTimeUs();
            if (now_us >= until && least_real_time.Passed()) {
                reason = failed() + " within " + std::to_string(step.ms) + " ms";
                return false;
            }
            if (now_us != last_us) {
                last_us = now_us;
                last_moved = Clock::now();
            } else if (Clock::now() - last_moved > RealTime(kStillClockSeconds)) {
                reason = failed() + ": the instrument's clock has stood still for " +
                         std::to_string(static_cast<int>(kStillClockSeconds)) + " s";
                return false;
            }
            if (context_.interrupted(reason))
                return false;
            watch.WaitForNextScreen(drawn, static_cast<int>(kPollInterval.count()));
        }
    }

    bool WaitText(const Step &step, std::string &reason)
    {
        std::optional<simscreen::InkMask> mask = Mask(step.text, reason);
        if (!mask)
            return false;
        return WaitFor(
            step, [&] { return Shown(step, *mask); },
            [&] { return "\"" + step.text + "\" was not shown" + Where(step); }, reason);
    }

    bool PixelShown(const Step &step) const
    {
        return simscreen::SameAtPanelPrecision(context_.panel.screen().pixel_rgb(step.x, step.y),
                                               step.colour);
    }

    std::string PixelDiffers(const Step &step) const
    {
        char text[96];
        snprintf(text, sizeof(text), "the pixel at %u %u is #%06X, not #%06X", step.x, step.y,
                 context_.panel.screen().pixel_rgb(step.x, step.y), step.colour);
        return text;
    }

    bool ExpectPixel(const Step &step, std::string &reason)
    {
        if (PixelShown(step))
            return true;
        reason = PixelDiffers(step);
        return false;
    }

    bool WaitPixel(const Step &step, std::string &reason)
    {
        return WaitFor(
            step, [&] { return PixelShown(step); }, [&] { return PixelDiffers(step); }, reason);
    }

    bool Shot(const std::string &name, std::string &reason)
    {
        std::error_code failure;
        std::filesystem::create_directories(context_.shots, failure);
        const std::string path = (std::filesystem::path(context_.shots) / (name + ".png")).string();
        if (failure || !simscreen::WriteScreenPng(context_.panel.screen(), path, reason)) {
            if (failure)
                reason = "cannot make " + context_.shots + ": " + failure.message();
            return false;
        }
        printf("fctbench-sim: screenshot %s\n", path.c_str());
        fflush(stdout);
        return true;
    }

    void Fail(const Step &step, const std::string &reason)
    {
        fprintf(stderr, "fctbench-sim: %s:%d: %s: %s\n", script_.name.c_str(), step.line,
                step.source.c_str(), reason.c_str());
        std::string error;
        if (!Shot("failure-line-" + std::to_string(step.line), error))
            fprintf(stderr, "fctbench-sim: no screenshot of the failure: %s\n", error.c_str());
    }

    const Script &script_;
    RunContext &context_;
    // Set from an input step to the screen wait after it.
    std::optional<simplat::ScreenWatch> watch_;
};

} // namespace

Outcome RunScript(const Script &script, RunContext &context)
{
    return Runner(script, context).Run();
}

} // namespace simscript
