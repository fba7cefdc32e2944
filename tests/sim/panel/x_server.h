// A private X server (Xvfb) for a test, and what a test needs of it that
// xdotool does not give: pictures of a window's pixels and the close
// request a window manager sends when the user closes a window.
#pragma once

#include "sim/screen/png_image.h"

#include <sys/types.h>

#include <optional>
#include <string>

struct _XDisplay;

namespace simtest
{

// An X window id (X11's Window), kept apart from Xlib's macros.
using XWindowId = unsigned long;

class XServer
{
  public:
    // Starts Xvfb with a screen large enough for a window at x2; check
    // started() before use.
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool started() const { return display_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string &name() const { return name_; }

    // The window's pixels as they are on the screen now.
    std::optional<simscreen::RgbImage> Capture(XWindowId window);
    // Asks the window to close, as a window manager does for its user.
    bool RequestClose(XWindowId window);
    // Destroys the window from outside its program, as another X client can.
    void Destroy(XWindowId window);

  private:
    pid_t pid_ = -1;
    std::string name_;
    _XDisplay *display_ = nullptr;
};

} // namespace simtest
