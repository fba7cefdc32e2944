/*
 * Forks a child X server, learns its display number through a pipe and opens one Xlib connection
 * to it, which the other calls share. Those calls use display_ without testing it, so they need a
 * constructor that got as far as a successful XOpenDisplay. The destructor closes the connection
 * before it stops and reaps the child.
 */
#include "tests/sim/panel/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simtest
{

XServer::XServer()
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The parent must drop its copy of the write end: while it is open, a child that died would
    // not show as end of file, and the loop below would wait out its 20 seconds.
    close(ends[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    struct pollfd readable = {ends[0], POLLIN, 0};
    char digit = 0;
    // The time-out covers each byte, not the whole number. If exec fails, the child's exit closes
    // the pipe, read returns 0 and number stays empty.
    while (poll(&readable, 1, 20000) > 0 && read(ends[0], &digit, 1) == 1 && digit != '\n')
        number += digit;
    close(ends[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

XServer::~XServer()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<simscreen::RgbImage> XServer::Capture(XWindowId window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0)
        return std::nullopt;
    XImage *image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    simscreen::RgbImage pixels;
    pixels.width = static_cast<unsigned>(attributes.width);
    pixels.height = static_cast<unsigned>(attributes.height);
    // Row by row from the top, so pixel (x, y) lands at y * width + x.
    for (unsigned y = 0; y < pixels.height; y++)
        for (unsigned x = 0; x < pixels.width; x++)
            pixels.rgb.push_back(
                static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y))) &
                0xffffffu);
    XDestroyImage(image);
    return pixels;
}

bool XServer::RequestClose(XWindowId window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The result covers only the encoding of the event; true does not mean that the window will
    // close.
    const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
    XFlush(display_);
    return sent;
}

void XServer::Destroy(XWindowId window)
{
    XDestroyWindow(display_, window);
    // XSync returns once the server has handled the request, so the effect is visible to the
    // caller's next step.
    XSync(display_, False);
}

} // namespace simtest
