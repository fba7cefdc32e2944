// The window info setters as a test sees them: every text the optical
// services show is recorded with the window it was meant for. The windows
// themselves are not built yet, so this stands in for their setters.
#pragma once

#include <string>
#include <vector>

namespace optical_test
{

enum class Window { Adjust, Opm, MainBoard, ApdAdjust };

struct ShownText {
    Window window;
    std::string text;
    bool operator==(const ShownText &other) const
    {
        return window == other.window && text == other.text;
    }
};

std::vector<ShownText> shown_texts();
void clear_shown_texts();

} // namespace optical_test
