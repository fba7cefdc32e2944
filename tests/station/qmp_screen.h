// The virtual machine's screen as a display shows it, read from outside
// with QEMU's own screendump over its QMP socket.
#pragma once

#include "sim/screen/png_image.h"
#include "tests/station/line_socket.h"

#include <optional>
#include <string>

namespace station
{

class QmpScreen
{
  public:
    // Connects to QEMU's QMP socket and leaves its negotiation mode; false
    // with `error` filled.
    bool Connect(const std::string &socket_path, std::string &error);

    // The screen now, written to `png_path` by QEMU and read back.
    std::optional<simscreen::RgbImage> Grab(const std::string &png_path, std::string &error);

  private:
    // One command, up to its reply, skipping the events QEMU sends between.
    bool Execute(const std::string &command, std::string &error);

    LineSocket qmp_;
};

} // namespace station
