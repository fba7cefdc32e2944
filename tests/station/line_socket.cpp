/*
 * A client for a Unix stream socket that speaks in lines. Connect has to succeed first; Request
 * then sends one line and hands over to ReadLine, which gathers bytes in pending_ until a newline
 * is there. What follows that newline stays in pending_ for the next call, so an answer is simply
 * the next unread line, whatever request it belongs to.
 */
#include "tests/station/line_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace station
{

using Clock = std::chrono::steady_clock;

LineSocket::~LineSocket()
{
    if (fd_ >= 0)
        close(fd_);
}

bool LineSocket::Connect(const std::string &path, std::chrono::seconds patience, std::string &error)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit too, hence >= and the copy of size() + 1 bytes.
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket's path is too long: " + path;
        return false;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const Clock::time_point limit = Clock::now() + patience;
    for (;;) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return true;
        // Saved before close, which may overwrite errno. Each try starts with a new socket.
        const int failure = errno;
        close(fd_);
        fd_ = -1;
        if (Clock::now() > limit) {
            error = "cannot reach " + path + ": " + strerror(failure);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool LineSocket::Request(const std::string &request, std::string &answer,
                         std::chrono::seconds patience, std::string &error)
{
    const std::string line = request + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        error = std::string("cannot send \"") + request + "\": " + strerror(errno);
        return false;
    }
    return ReadLine(answer, patience, error);
}

bool LineSocket::ReadLine(std::string &line, std::chrono::seconds patience, std::string &error)
{
    const Clock::time_point limit = Clock::now() + patience;
    for (;;) {
        // Buffered bytes come first, so a line already here is returned without waiting:
        // "ok\r\nnext" gives "ok" and leaves "next".
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        pollfd in = {fd_, POLLIN, 0};
        // The time left is tested first because a negative timeout would make poll wait forever.
        // The limit covers the whole line, not each read.
        if (left <= 0 || poll(&in, 1, static_cast<int>(left)) == 0) {
            error = "no answer within " + std::to_string(patience.count()) + " s";
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "the line closed";
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace station
