/*
 * Exchanges newline-ended text lines over a socket. Received bytes collect in `pending_` until a
 * whole line is there, and what follows it is kept for the next call. A failed transfer or a
 * closed peer sets `gone_`, which tells a lost connection from a mere timeout.
 */
#include "sim/instrument/control_line.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace siminstrument
{

ControlLine::~ControlLine()
{
    if (fd_ >= 0)
        close(fd_);
}

bool ControlLine::Send(const std::string &line)
{
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t count = send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            gone_ = true;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

bool ControlLine::Receive(std::string &line, int timeout_ms)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Looked for before waiting, since one read may have brought several lines.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // A negative timeout waits without limit. Otherwise the time left is worked out anew each
        // round, so partial lines and interruptions do not extend it.
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return false;
            wait_ms = static_cast<int>(left.count());
        }
        struct pollfd readable = {fd_, POLLIN, 0};
        const int ready = poll(&readable, 1, wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char bytes[256];
        const ssize_t count = read(fd_, bytes, sizeof(bytes));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            gone_ = true;
            return false;
        }
        pending_.append(bytes, static_cast<size_t>(count));
    }
}

} // namespace siminstrument
