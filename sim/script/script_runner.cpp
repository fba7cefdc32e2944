#include "sim/script/script_runner.h"

#include "platform/sim/sim_platform.h"
#include "sim/scenario/bmp_oracle.h"
#include "sim/scenario/text_oracle.h"
#include "sim/screenshot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace simscript
{
namespace
{

// A text wait lasts at least this much real time, so a loaded machine (or a
// sanitizer build) does not fail a script whose instrument is merely slow.
constexpr double kLeastTextWaitSeconds = 30.0;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

using Clock = std::chrono::steady_clock;

Clock::duration RealTime(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Where a text is shown in one colour, the colour of its first ink
// pixel: scripts name the text, not its colour. The harness's strict
// oracle decides; a quick look at the ink pixels alone first rules out
// almost every place of the screen.
class TextFinder
{
  public:
    explicit TextFinder(const scenario::InkMask &mask) : mask_(mask)
    {
        for (unsigned y = 0; y < mask.height; y++)
            for (unsigned x = 0; x < mask.width; x++)
                (mask.at(x, y) ? ink_ : blank_).emplace_back(x, y);
    }

    bool ShownAt(const simdev::Framebuffer &screen, const simdev::RgbImage &pixels, unsigned x,
                 unsigned y) const
    {
        if (ink_.empty() || x + mask_.width > pixels.width || y + mask_.height > pixels.height)
            return false;
        const uint32_t colour = pixels.at(x + ink_[0].first, y + ink_[0].second);
        auto inked = [&](const std::pair<unsigned, unsigned> &dot) {
            return pixels.at(x + dot.first, y + dot.second) == colour;
        };
        // A field of one colour fails at its first blank pixel.
        if (!blank_.empty() && inked(blank_[0]))
            return false;
        if (!std::all_of(ink_.begin(), ink_.end(), inked) ||
            std::any_of(blank_.begin(), blank_.end(), inked))
            return false;
        return scenario::MaskShownAt(screen, mask_, x, y, colour);
    }

    bool ShownAnywhere(const simdev::Framebuffer &screen) const
    {
        const simdev::RgbImage pixels = simdev::ScreenImage(screen);
        for (unsigned y = 0; y + mask_.height <= pixels.height; y++)
            for (unsigned x = 0; x + mask_.width <= pixels.width; x++)
                if (ShownAt(screen, pixels, x, y))
                    return true;
        return false;
    }

  private:
    const scenario::InkMask &mask_;
    std::vector<std::pair<unsigned, unsigned>> ink_;
    std::vector<std::pair<unsigned, unsigned>> blank_;
};

class Runner
{
  public:
    Runner(const Script &script, RunContext &context) : script_(script), context_(context) {}

    Outcome Run()
    {
        for (const Step &step : script_.steps) {
            std::string reason;
            if (context_.interrupted(reason) || !Do(step, reason)) {
                Fail(step, reason);
                return Outcome::Failed;
            }
            if (step.verb == Verb::Quit)
                return Outcome::Quit;
        }
        return Outcome::Held;
    }

  private:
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
            return Sleep(static_cast<double>(step.ms) / 1000.0 / context_.speed, reason);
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

    std::optional<scenario::InkMask> Mask(const std::string &text, std::string &reason)
    {
        std::optional<scenario::InkMask> mask =
            scenario::RenderText(simplat::host_path("/app/fct/font/unicode.fnt"), text, reason);
        if (mask && mask->width == 0) {
            reason = "the text has no ink to look for";
            return std::nullopt;
        }
        return mask;
    }

    bool Shown(const Step &step, const scenario::InkMask &mask) const
    {
        const simdev::Framebuffer &screen = context_.panel.screen();
        const TextFinder finder(mask);
        if (step.has_position)
            return finder.ShownAt(screen, simdev::ScreenImage(screen), step.x, step.y);
        return finder.ShownAnywhere(screen);
    }

    std::string Where(const Step &step) const
    {
        return step.has_position ? " at " + std::to_string(step.x) + " " + std::to_string(step.y)
                                 : std::string(" anywhere on the screen");
    }

    bool ExpectText(const Step &step, std::string &reason)
    {
        std::optional<scenario::InkMask> mask = Mask(step.text, reason);
        if (!mask)
            return false;
        if (Shown(step, *mask))
            return true;
        reason = "\"" + step.text + "\" is not shown" + Where(step);
        return false;
    }

    // Polls until `holds` or the step's time-out (instrument time, and
    // never less than kLeastTextWaitSeconds of real time) has passed;
    // `failed` says what was not seen.
    bool WaitFor(const Step &step, const std::function<bool()> &holds,
                 const std::function<std::string()> &failed, std::string &reason)
    {
        const double seconds =
            std::max(kLeastTextWaitSeconds, static_cast<double>(step.ms) / 1000.0 / context_.speed);
        const Clock::time_point limit = Clock::now() + RealTime(seconds);
        while (!holds()) {
            if (Clock::now() > limit) {
                reason = failed() + " within " + std::to_string(step.ms) + " ms";
                return false;
            }
            if (!Sleep(std::chrono::duration<double>(kPollInterval).count(), reason))
                return false;
        }
        return true;
    }

    bool WaitText(const Step &step, std::string &reason)
    {
        std::optional<scenario::InkMask> mask = Mask(step.text, reason);
        if (!mask)
            return false;
        return WaitFor(
            step, [&] { return Shown(step, *mask); },
            [&] { return "\"" + step.text + "\" was not shown" + Where(step); }, reason);
    }

    bool PixelShown(const Step &step) const
    {
        return scenario::SameAtPanelPrecision(context_.panel.screen().pixel_rgb(step.x, step.y),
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
        if (failure || !simdev::WriteScreenPng(context_.panel.screen(), path, reason)) {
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
};

} // namespace

Outcome RunScript(const Script &script, RunContext &context)
{
    return Runner(script, context).Run();
}

} // namespace simscript
