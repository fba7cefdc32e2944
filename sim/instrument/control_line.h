// The control line between fctbench-sim and the instrument process it
// runs: one text line per request, one line per answer ("ok" or
// "error REASON"), over a stream socket.
#pragma once

#include <string>

namespace siminstrument
{

class ControlLine
{
  public:
    explicit ControlLine(int fd) : fd_(fd) {}
    ~ControlLine();
    ControlLine(const ControlLine &) = delete;
    ControlLine &operator=(const ControlLine &) = delete;

    // False when the other end is gone.
    bool Send(const std::string &line);
    // Waits up to `timeout_ms` of real time (-1: no limit) for one line;
    // false on time-out or when the other end is gone.
    bool Receive(std::string &line, int timeout_ms = -1);
    // The other end closed the line (or it broke).
    bool gone() const { return gone_; }

  private:
    int fd_;
    std::string pending_; // bytes after the last line taken
    bool gone_ = false;
};

} // namespace siminstrument
