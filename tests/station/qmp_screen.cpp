#include "tests/station/qmp_screen.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace station
{

QmpScreen::~QmpScreen()
{
    if (fd_ >= 0)
        close(fd_);
}

bool QmpScreen::Connect(const std::string &socket_path, std::string &error)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) {
        error = "the QMP socket's path is too long: " + socket_path;
        return false;
    }
    memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        error = "cannot reach QMP at " + socket_path + ": " + strerror(errno);
        return false;
    }
    std::string greeting, reply;
    if (!ReadLine(greeting) || greeting.find("\"QMP\"") == std::string::npos) {
        error = "QEMU did not greet on its QMP socket";
        return false;
    }
    return Execute(R"({"execute":"qmp_capabilities"})", reply, error);
}

std::optional<simdev::RgbImage> QmpScreen::Grab(const std::string &png_path, std::string &error)
{
    unlink(png_path.c_str());
    std::string reply;
    if (!Execute(R"({"execute":"screendump","arguments":{"filename":")" + png_path +
                     R"(","format":"png"}})",
                 reply, error))
        return std::nullopt;
    return simdev::ReadPng(png_path, error);
}

bool QmpScreen::Execute(const std::string &command, std::string &reply, std::string &error)
{
    const std::string line = command + "\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        error = std::string("QMP: cannot send: ") + strerror(errno);
        return false;
    }
    while (ReadLine(reply)) {
        if (reply.find("\"return\"") != std::string::npos)
            return true;
        if (reply.find("\"error\"") != std::string::npos) {
            error = "QMP refused " + command + ": " + reply;
            return false;
        }
    }
    error = "QMP: the connection ended";
    return false;
}

bool QmpScreen::ReadLine(std::string &line)
{
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace station
