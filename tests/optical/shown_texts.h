// The window setters as a test sees them: every text the optical services
// show is recorded with the window (and area) it was meant for, and the
// APD window's trace-area and E2PROM-button calls are counted. The windows
// themselves are not built yet, so this stands in for their setters.
#pragma once

#include <string>
#include <vector>

namespace optical_test
{

enum class Window {
    Adjust,     // info line
    AdjustArea, // result areas 1 APD, 2 VDD, 3 ATT0, 4 ATT1
    Opm,
    MainBoard,
    ApdAdjust,      // data area (info 1)
    ApdAdjustInfo2, // info area
    OptCheck,       // result areas 1 and 2
};

struct ShownText {
    Window window;
    std::string text;
    int area = 0;
    bool operator==(const ShownText &other) const
    {
        return window == other.window && text == other.text && area == other.area;
    }
};

std::vector<ShownText> shown_texts();
// The texts shown in one window's area, in order.
std::vector<std::string> texts_in(Window window, int area = 0);
void clear_shown_texts();

int trace_area_clears();
int f3_enables();

// Holds the instrument's clock from the moment `window` shows its
// `count`th text until Release(): a test acts at that very instant of the
// instrument's time, however late its own thread runs.
class ClockHoldOnText
{
  public:
    ClockHoldOnText(Window window, size_t count);
    ~ClockHoldOnText();
    ClockHoldOnText(const ClockHoldOnText &) = delete;
    ClockHoldOnText &operator=(const ClockHoldOnText &) = delete;

    // Waits up to `real_seconds` for the text.
    bool Reached(double real_seconds = 60.0) const;
    void Release();
};

} // namespace optical_test
