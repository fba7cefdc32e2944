// station_runner: plays a scenario script on the real fctbench inside the
// station test's virtual machine. It starts QEMU (the command after "--";
// "@FIXTURE@" in it becomes the fixture's line), serves the fixture on the
// guest's first serial port, hands the script's input steps to the guest's
// injector, checks texts and pixels on QEMU's screendump with the same ink
// oracle as fctbench-sim, writes the shots, and at quit sees the program
// stop cleanly.
//
//   station_runner --script FILE --shots DIR --font FILE --keys SOCKET
//       --probe SOCKET --qmp SOCKET --console FILE [--slowdown N] -- QEMU...
#include "sim/screen/framebuffer.h"
#include "sim/screen/bmp_oracle.h"
#include "sim/screen/text_oracle.h"
#include "sim/screen/screenshot.h"
#include "sim/script/script.h"
#include "tests/station/host_fixture.h"
#include "tests/station/line_socket.h"
#include "tests/station/qmp_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using simscript::Step;
using simscript::Verb;

// A text wait lasts at least this long, however short the script's
// time-out: the emulated machine's pace is no fault of the program.
constexpr double kLeastWaitSeconds = 60.0;
// The pause between two looks, both at the screen while a step waits and at the console and QEMU
// after the last step.
constexpr auto kPollInterval = std::chrono::milliseconds(250);
// How long the guest's injector may take to answer one input step; --slowdown does not stretch it.
constexpr std::chrono::seconds kStepPatience{60};
// From quit to the program's exit status on the console.
constexpr double kStopSeconds = 120.0;
// Fixed, so that the fixture is handed the same seed in each run.
constexpr uint32_t kNoiseSeed = 1;

// Filled once by ParseOptions. The runner keeps a reference to it, so it has to live as long as
// the runner does.
struct Options {
    std::string script, shots, font, keys, probe, qmp, console;
    double slowdown = 1.0;
    std::vector<std::string> qemu;
};

// False sends main to its usage text: for an unknown option, a missing value, an empty path or no
// QEMU command. Only --slowdown may be left out.
bool ParseOptions(int argc, char **argv, Options &options)
{
    const std::map<std::string, std::string *> paths = {
        {"--script", &options.script},  {"--shots", &options.shots}, {"--font", &options.font},
        {"--keys", &options.keys},      {"--probe", &options.probe}, {"--qmp", &options.qmp},
        {"--console", &options.console}};
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        const auto path = paths.find(argv[i]);
        // Each option takes a value, so a name standing last is refused here, before argv[++i]
        // could step past the end.
        if (i + 1 >= argc)
            return false;
        if (path != paths.end())
            *path->second = argv[++i];
        else if (strcmp(argv[i], "--slowdown") == 0)
            options.slowdown = std::max(1.0, atof(argv[++i]));
        else
            return false;
    }
    // The loop above stops on "--", which this i++ skips. Without a "--" nothing is copied, and
    // the empty command is refused below.
    for (i++; i < argc; i++)
        options.qemu.emplace_back(argv[i]);
    for (const auto &path : paths)
        if (path.second->empty())
            return false;
    return !options.qemu.empty();
}

// Takes the command by value, because its words are changed here and execvp wants writable
// pointers to them.
pid_t StartQemu(std::vector<std::string> command, const std::string &fixture_line)
{
    for (std::string &word : command) {
        // The mark may stand inside a longer word; its first occurrence in each word is replaced.
        const size_t at = word.find("@FIXTURE@");
        if (at != std::string::npos)
            word.replace(at, strlen("@FIXTURE@"), fixture_line);
    }
    std::vector<char *> args;
    // These pointers lead into the command's own strings, so they are gathered only after the
    // replacing, which may move a string's characters.
    for (std::string &word : command)
        args.push_back(word.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        perror("station: qemu");
        // Reached only when execvp failed. _exit keeps the child from flushing output buffers
        // copied from the parent or running its exit handlers; the parent then sees a QEMU that
        // has ended.
        _exit(127);
    }
    return pid;
}

// The guest's screen as the harness's text oracle reads it: a panel
// framebuffer holding the screendump at the panel's 5-6-5 bits.
void Show(const simscreen::RgbImage &image, simscreen::Framebuffer &panel)
{
    // A larger screendump is cropped to the panel; a smaller one leaves the rest of the panel as
    // it was.
    const unsigned width = std::min(image.width, panel.layout().width);
    const unsigned height = std::min(image.height, panel.layout().height);
    for (unsigned y = 0; y < height; y++) {
        auto *row = reinterpret_cast<uint16_t *>(panel.memory() + y * panel.line_bytes());
        for (unsigned x = 0; x < width; x++) {
            const uint32_t rgb = image.at(x, y);
            // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 0xF800, 0x0400
            // and 0x0008, together 0xFC08.
            row[x] = static_cast<uint16_t>(((rgb >> 8) & 0xf800) | ((rgb >> 5) & 0x07e0) |
                                           ((rgb >> 3) & 0x001f));
        }
    }
}

// Carries out one script step at a time. It holds only references to the options, the screen and
// the injector's line, so these must outlive it; panel_ is its own and keeps the last screen
// grabbed for a check.
class Runner
{
  public:
    Runner(const Options &options, station::QmpScreen &screen, station::LineSocket &keys)
        : options_(options), screen_(screen), keys_(keys), panel_(simscreen::PanelLayout(16))
    {
    }

    // The step's failure, or nothing when it held.
    std::optional<std::string> Do(const Step &step)
    {
        std::string reason;
        bool held = false;
        switch (step.verb) {
        case Verb::Tap:
        case Verb::Press:
        case Verb::Move:
        case Verb::Release:
        case Verb::Key:
        case Verb::KeyDown:
        case Verb::KeyUp:
        case Verb::Knob:
        case Verb::Quit:
            // Quit is injected like any other input; waiting for the program's end is left to
            // main.
            held = Inject(step, reason);
            break;
        case Verb::Wait:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            held = true;
            break;
        case Verb::WaitText:
        case Verb::ExpectText:
            held = Text(step, reason);
            break;
        case Verb::WaitPixel:
        case Verb::ExpectPixel:
            held = Pixel(step, reason);
            break;
        case Verb::Shot:
            held = Shot(step.text, reason);
            break;
        // These steps leave held false, so a script that uses them fails at that line instead of
        // passing without the effect.
        case Verb::Fault:
        case Verb::Temp:
        case Verb::TempRamp:
        case Verb::PowerCut:
            reason = "the real station has no models to change";
            break;
        case Verb::Scan:
            reason = "the real station has no barcode scanner";
            break;
        }
        if (held)
            return std::nullopt;
        return reason;
    }

    // Public because main also calls it for the picture of a failed step. It bypasses panel_, so a
    // shot does not change what the checks read.
    bool Shot(const std::string &name, std::string &reason)
    {
        const std::string path = options_.shots + "/" + name + ".png";
        if (!screen_.Grab(path, reason))
            return false;
        printf("station: screenshot %s\n", path.c_str());
        fflush(stdout);
        return true;
    }

  private:
    bool Inject(const Step &step, std::string &reason)
    {
        std::string answer;
        // The step goes out as the script's own text, and any answer but "ok" becomes the step's
        // failure.
        if (!keys_.Request(step.source, answer, kStepPatience, reason))
            return false;
        if (answer != "ok") {
            reason = "the injector: " + answer;
            return false;
        }
        return true;
    }

    bool Grab(std::string &reason)
    {
        // Each poll uses the same file name, so a long wait does not fill the shots directory.
        const auto image = screen_.Grab(options_.shots + "/.screen.png", reason);
        if (image)
            Show(*image, panel_);
        return image.has_value();
    }

    // Polls the screen until `holds`, or once for an expectation.
    bool Until(const Step &step, const std::function<bool()> &holds, std::string &reason)
    {
        const bool waits = step.verb == Verb::WaitText || step.verb == Verb::WaitPixel;
        // With a slowdown of 3, a time-out of 30000 ms becomes 90 s, while 10000 ms gives 30 s and
        // is raised to 60.
        const double seconds =
            std::max(kLeastWaitSeconds, static_cast<double>(step.ms) / 1000.0 * options_.slowdown);
        const Clock::time_point limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
        for (;;) {
            if (!Grab(reason))
                return false;
            if (holds())
                return true;
            // Tested after the look, so even a wait whose time has run out has seen the screen
            // once. False with an empty reason means the condition did not hold; a failed grab
            // brings its own reason.
            if (!waits || Clock::now() > limit)
                return false;
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    bool Text(const Step &step, std::string &reason)
    {
        // Rendered once, ahead of the polling, so a text that cannot be rendered fails at once
        // instead of after the wait.
        std::optional<simscreen::InkMask> mask =
            simscreen::RenderText(options_.font, step.text, reason);
        if (!mask)
            return false;
        const simscreen::TextFinder finder(*mask);
        const bool shown = Until(
            step,
            [&] {
                return step.has_position ? finder.ShownAt(panel_, step.x, step.y)
                                         : finder.ShownAnywhere(panel_);
            },
            reason);
        if (!shown && reason.empty())
            reason =
                "\"" + step.text + "\" is not shown" +
                (step.has_position ? " at " + std::to_string(step.x) + " " + std::to_string(step.y)
                                   : std::string(" anywhere on the screen"));
        return shown;
    }

    bool Pixel(const Step &step, std::string &reason)
    {
        const bool shown = Until(
            step,
            [&] {
                // The panel has lost the low bits of each colour, so an exact comparison would
                // fail: #FF8041 and #FF8040 are both stored as 0xFC08.
                return simscreen::SameAtPanelPrecision(panel_.pixel_rgb(step.x, step.y),
                                                       step.colour);
            },
            reason);
        if (!shown && reason.empty()) {
            char text[96];
            snprintf(text, sizeof text, "the pixel at %u %u is #%06X, not #%06X", step.x, step.y,
                     panel_.pixel_rgb(step.x, step.y), step.colour);
            reason = text;
        }
        return shown;
    }

    const Options &options_;
    station::QmpScreen &screen_;
    station::LineSocket &keys_;
    simscreen::Framebuffer panel_;
};

// The program's exit status as the guest's init reports it on the console.
std::optional<int> ExitStatus(const std::string &console)
{
    // Opened afresh and read from the start on each call, so lines added since the last poll are
    // found. A log that does not exist yet gives no status.
    std::ifstream log(console);
    std::string line;
    const std::string marker = "station: fctbench-exit: ";
    while (std::getline(log, line)) {
        const size_t at = line.find(marker);
        if (at != std::string::npos)
            return atoi(line.c_str() + at + marker.size());
    }
    return std::nullopt;
}

// Whether QEMU has ended; it is reaped once.
bool Stopped(pid_t qemu)
{
    // Remembered because a reaped process cannot be waited for again. There is one flag whatever
    // the argument, so this serves a single QEMU.
    static bool ended = false;
    ended = ended || waitpid(qemu, nullptr, WNOHANG) == qemu;
    return ended;
}

// Ends QEMU if it still runs and blocks until it is reaped, then gives main its exit code. The
// signal is skipped after reaping, when the number may belong to another process.
int Fail(pid_t qemu, const std::string &what)
{
    fprintf(stderr, "station: %s\n", what.c_str());
    if (!Stopped(qemu)) {
        kill(qemu, SIGTERM);
        waitpid(qemu, nullptr, 0);
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: station_runner --script FILE --shots DIR --font FILE --keys SOCKET "
                        "--probe SOCKET --qmp SOCKET --console FILE [--slowdown N] -- QEMU...\n");
        return 2;
    }
    std::string error;
    // Loaded before QEMU starts, so a faulty script costs no boot and leaves no process to stop.
    const std::optional<simscript::Script> script = simscript::LoadScript(options.script, error);
    if (!script) {
        fprintf(stderr, "station: %s\n", error.c_str());
        return 2;
    }
    std::filesystem::create_directories(options.shots);

    // Must come before StartQemu, whose command needs the path of the fixture's line.
    station::HostFixture fixture(kNoiseSeed);
    const pid_t qemu = StartQemu(options.qemu, fixture.line_path());
    station::QmpScreen screen;
    station::LineSocket keys;
    // Connected in this order; the first failure skips the rest and leaves its reason in error.
    if (!keys.Connect(options.keys, std::chrono::seconds(60), error) ||
        !fixture.ConnectProbe(options.probe, error) || !screen.Connect(options.qmp, error))
        return Fail(qemu, error);

    Runner runner(options, screen, keys);
    for (const Step &step : script->steps) {
        if (Stopped(qemu))
            return Fail(qemu, "the virtual machine stopped before " + script->name + ":" +
                                  std::to_string(step.line));
        printf("station: %d: %s\n", step.line, step.source.c_str());
        fflush(stdout);
        if (const std::optional<std::string> failure = runner.Do(step)) {
            // The picture is an extra: if it fails too, its reason is dropped and the step's own
            // is reported.
            std::string ignored;
            runner.Shot("failure-line-" + std::to_string(step.line), ignored);
            return Fail(qemu, script->name + ":" + std::to_string(step.line) + ": " + step.source +
                                  ": " + *failure);
        }
        if (step.verb == Verb::Quit)
            break;
    }

    // A slowdown of 2.5 makes this 300 seconds. Both waits below share the one limit.
    const Clock::time_point limit =
        Clock::now() + std::chrono::seconds(static_cast<long>(kStopSeconds * options.slowdown));
    std::optional<int> status;
    while (!(status = ExitStatus(options.console)) && Clock::now() < limit && !Stopped(qemu))
        std::this_thread::sleep_for(kPollInterval);
    if (!status)
        return Fail(qemu, "the program did not report its end after quit");
    if (*status != 0)
        return Fail(qemu, "the program ended with status " + std::to_string(*status));
    printf("station: fctbench stopped cleanly\n");
    // QEMU gets what is left of the limit to end by itself; the result is 0 either way, as the
    // program's status has been checked.
    while (!Stopped(qemu) && Clock::now() < limit)
        std::this_thread::sleep_for(kPollInterval);
    return 0;
}
