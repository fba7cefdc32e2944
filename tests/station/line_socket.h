// One line out, one line back, over one of QEMU's Unix sockets: how the
// host talks to the programs on the guest's serial lines, and to QEMU.
#pragma once

#include <chrono>
#include <string>

namespace station
{

class LineSocket
{
  public:
    LineSocket() = default;
    ~LineSocket();
    LineSocket(const LineSocket &) = delete;
    LineSocket &operator=(const LineSocket &) = delete;

    // QEMU makes the socket as it starts: tried until `patience` ends.
    bool Connect(const std::string &path, std::chrono::seconds patience, std::string &error);

    // Sends `request` and waits up to `patience` for the answer's line.
    bool Request(const std::string &request, std::string &answer, std::chrono::seconds patience,
                 std::string &error);
    // The next line, waiting up to `patience`.
    bool ReadLine(std::string &line, std::chrono::seconds patience, std::string &error);

  private:
    int fd_ = -1;
    std::string pending_;
};

} // namespace station
