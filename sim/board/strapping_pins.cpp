/*
 * Answers three shell command lines for each strapping pin: export, set direction to input, and
 * read the value. The handlers share the levels and the export flags under one mutex, and the flag
 * set by the export command is what lets the other two succeed. The pin index 0 to 2 selects the
 * same pin in the GPIO numbers, the levels and the flags, so the three must keep one order.
 */
#include "sim/board/strapping_pins.h"

#include "platform/sim/sim_platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace simboard
{

namespace
{

constexpr int kGpios[] = {72, 73, 91};

// Busybox's messages, which go to standard error and so never into what a
// caller reads from the command: the shell's redirection fails when the
// file is missing, echo fails when the pin is already exported.
int Fail(const std::string &message)
{
    fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

} // namespace

struct StrappingPins::State {
    std::mutex mutex;
    Levels levels = kDefault;
    // No command clears a flag, so a pin stays exported for the life of this state and a second
    // export fails.
    std::array<bool, 3> exported = {false, false, false};
    // The exact texts registered, kept so that the destructor can remove each of them.
    std::vector<std::string> commands;
};

StrappingPins::StrappingPins() : state_(std::make_shared<State>())
{
    for (size_t pin = 0; pin < 3; pin++)
        add_pin_commands(pin);
}

StrappingPins::~StrappingPins()
{
    for (const auto &command : state_->commands)
        simplat::remove_command(command);
}

void StrappingPins::set(Levels levels)
{
    // The levels can change whether or not a pin is exported; the next value command reports the
    // new one.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->levels = levels;
}

void StrappingPins::add_pin_commands(size_t pin)
{
    const std::string gpio = std::to_string(kGpios[pin]);
    const std::string dir = "/sys/class/gpio/gpio" + gpio;
    // Captured by the handlers in place of the object, which keeps the state alive as long as they
    // are.
    std::shared_ptr<State> state = state_;
    const std::string export_command = "echo " + gpio + " > /sys/class/gpio/export";
    const std::string direction_command = "echo in > " + dir + "/direction";
    const std::string value_command = "cat " + dir + "/value";

    simplat::add_command(export_command, [state, pin](const std::string &, std::string &) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->exported[pin])
            return Fail("sh: write error: Device or resource busy");
        state->exported[pin] = true;
        return 0;
    });
    simplat::add_command(direction_command, [state, pin, dir](const std::string &, std::string &) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->exported[pin])
            return Fail("sh: can't create " + dir + "/direction: nonexistent directory");
        // Input is the only direction with a command, so there is nothing to store.
        return 0;
    });
    simplat::add_command(
        value_command, [state, pin, dir](const std::string &, std::string &output) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->exported[pin])
                return Fail("cat: can't open '" + dir + "/value': No such file or directory");
            // The level is followed by a newline, as sysfs prints it: with the default levels,
            // reading GPIO 91 yields "1" and a line end.
            output = std::to_string(state->levels[pin]) + "\n";
            return 0;
        });
    state_->commands.insert(state_->commands.end(),
                            {export_command, direction_command, value_command});
}

} // namespace simboard
