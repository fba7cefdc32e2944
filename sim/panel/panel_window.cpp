#include "sim/panel/panel_window.h"

#include "sim/panel/panel_input.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace simpanel
{
namespace
{

constexpr Uint32 kFrameMs = 1000 / 60;

// The window destroyed by another X client: the next drawing into it is an
// X error, which would otherwise end the process on the spot.
std::atomic<bool> g_WindowGone{false};
XErrorHandler g_OtherErrors = nullptr;

int NoteXError(Display *display, XErrorEvent *event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        g_WindowGone = true;
        return 0;
    }
    return g_OtherErrors != nullptr ? g_OtherErrors(display, event) : 0;
}

// Under X, a window that another client destroys ends the run cleanly;
// the X connection, or null.
Display *WatchForOutsideDestruction(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    g_WindowGone = false;
    g_OtherErrors = XSetErrorHandler(NoteXError);
    return info.info.x11.display;
}

bool OnX11()
{
    return getenv("SDL_VIDEODRIVER") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr;
}

struct SdlSession {
    bool started = false;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    Display *x11 = nullptr;
    ~SdlSession()
    {
        if (texture != nullptr)
            SDL_DestroyTexture(texture);
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        // The errors of a window destroyed from outside are taken here,
        // while they are still noted, not by SDL's handler as it closes.
        if (x11 != nullptr)
            XSync(x11, False);
        if (started)
            SDL_Quit();
    }
};

bool Open(SdlSession &sdl, unsigned width, unsigned height, unsigned scale, std::string &error)
{
    if (!DisplayAvailable(error))
        return false;
    // Ctrl-C is fctbench-sim's own to handle.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // On X only X: SDL would otherwise fall back to a driver that shows
    // nothing.
    if (OnX11())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no window can be opened: ") + SDL_GetError();
        return false;
    }
    sdl.started = true;
    // Whole pixels at x2, as a magnifier shows them.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl.window =
        SDL_CreateWindow("fctbench-sim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         static_cast<int>(width * scale), static_cast<int>(height * scale), 0);
    // Drawn by SDL itself onto the window's surface: 800 x 480 at 60 frames
    // a second needs no GPU, and no GL driver's threads run inside the
    // simulator.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl.window != nullptr)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer != nullptr)
        sdl.texture =
            SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                              static_cast<int>(width), static_cast<int>(height));
    if (sdl.texture == nullptr) {
        error = std::string("no window can be opened: ") + SDL_GetError();
        return false;
    }
    sdl.x11 = WatchForOutsideDestruction(sdl.window);
    return true;
}

} // namespace

// The leak checker of the sanitizer builds asks the program what to
// overlook: D-Bus, which SDL starts for the desktop's services, keeps a
// buffer until the process ends, as SDL never shuts it down.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

// Without a display SDL would fall back to drivers that show nothing (or
// take over the console); a driver chosen with SDL_VIDEODRIVER is the
// user's call. An X display is tried, so that a stale DISPLAY is found
// before the instrument starts.
bool DisplayAvailable(std::string &error)
{
    const char *display = getenv("DISPLAY");
    if (display == nullptr && getenv("WAYLAND_DISPLAY") == nullptr &&
        getenv("SDL_VIDEODRIVER") == nullptr) {
        error = "no display to open the window on (DISPLAY is not set)";
        return false;
    }
    if (display != nullptr && OnX11()) {
        Display *connection = XOpenDisplay(nullptr);
        if (connection == nullptr) {
            error = std::string("cannot connect to the X display ") + display;
            return false;
        }
        XCloseDisplay(connection);
    }
    return true;
}

bool RunPanelWindow(FrontPanel &panel, unsigned scale, bool touch_from_mouse,
                    const std::function<bool()> &keep_open, std::string &error)
{
    const simscreen::Framebuffer &screen = panel.screen();
    SdlSession sdl;
    if (!Open(sdl, screen.layout().width, screen.layout().height, scale, error))
        return false;
    PanelInput handler(panel, scale, touch_from_mouse);
    bool open = true;
    while (open && keep_open() && !g_WindowGone) {
        const Uint32 frame_start = SDL_GetTicks();
        SDL_Event event;
        while (open && SDL_PollEvent(&event))
            open = handler.Handle(event);
        SDL_UpdateTexture(sdl.texture, nullptr, screen.memory(),
                          static_cast<int>(screen.line_bytes()));
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
        SDL_RenderPresent(sdl.renderer);
        const Uint32 spent = SDL_GetTicks() - frame_start;
        if (spent < kFrameMs)
            SDL_Delay(kFrameMs - spent);
    }
    return true;
}

} // namespace simpanel
