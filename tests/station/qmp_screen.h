// The virtual machine's screen as a display shows it, read from outside
// with QEMU's own screendump over its QMP socket.
#pragma once

#include "sim/png_image.h"

#include <optional>
#include <string>

namespace station
{

class QmpScreen
{
  public:
    QmpScreen() = default;
    ~QmpScreen();
    QmpScreen(const QmpScreen &) = delete;
    QmpScreen &operator=(const QmpScreen &) = delete;

    // Connects to QEMU's QMP socket and leaves its negotiation mode; false
    // with `error` filled.
    bool Connect(const std::string &socket_path, std::string &error);

    // The screen now, written to `png_path` by QEMU and read back.
    std::optional<simdev::RgbImage> Grab(const std::string &png_path, std::string &error);

  private:
    // One command; its reply line, skipping the events QEMU sends between.
    bool Execute(const std::string &command, std::string &reply, std::string &error);
    bool ReadLine(std::string &line);

    int fd_ = -1;
    std::string pending_;
};

} // namespace station
