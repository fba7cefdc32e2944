/*
 * Raw-mode setup and blocking line input and output on a plain file descriptor, which the caller
 * opens and closes. No state is kept between calls.
 */
#include "tests/station/guest_line.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace station
{

void MakeRaw(int fd)
{
    struct termios line;
    if (tcgetattr(fd, &line) != 0)
        return;
    cfmakeraw(&line);
    tcsetattr(fd, TCSANOW, &line);
}

bool ReadLine(int fd, std::string &line)
{
    line.clear();
    char c;
    for (;;) {
        // One byte at a time: nothing past the newline is consumed, so the next call finds it.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // An error counts as the end; a last line without its newline is still returned.
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

bool WriteAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace station
