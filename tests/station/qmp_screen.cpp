/*
 * Drives QEMU over QMP, one JSON text per line. Connect checks the greeting and negotiates, which
 * has to happen before Grab can run a command; both go through Execute, which reads lines until
 * one holds a return or an error.
 */
#include "tests/station/qmp_screen.h"

#include <unistd.h>

namespace station
{

namespace
{

// Limits each single wait, not a whole command: every event Execute skips starts a new 60 s.
constexpr std::chrono::seconds kPatience{60};

} // namespace

bool QmpScreen::Connect(const std::string &socket_path, std::string &error)
{
    std::string greeting;
    if (!qmp_.Connect(socket_path, kPatience, error) || !qmp_.ReadLine(greeting, kPatience, error))
        return false;
    if (greeting.find("\"QMP\"") == std::string::npos) {
        error = "QEMU did not greet on its QMP socket: " + greeting;
        return false;
    }
    return Execute(R"({"execute":"qmp_capabilities"})", error);
}

std::optional<simscreen::RgbImage> QmpScreen::Grab(const std::string &png_path, std::string &error)
{
    // Removes an earlier picture, so that it is not read back as the new one.
    unlink(png_path.c_str());
    if (!Execute(R"({"execute":"screendump","arguments":{"filename":")" + png_path +
                     R"(","format":"png"}})",
                 error))
        return std::nullopt;
    return simscreen::ReadPng(png_path, error);
}

bool QmpScreen::Execute(const std::string &command, std::string &error)
{
    std::string reply;
    if (!qmp_.Request(command, reply, kPatience, error))
        return false;
    while (reply.find("\"return\"") == std::string::npos) {
        if (reply.find("\"error\"") != std::string::npos) {
            error = "QMP refused " + command + ": " + reply;
            return false;
        }
        if (!qmp_.ReadLine(reply, kPatience, error))
            return false;
    }
    return true;
}

} // namespace station
