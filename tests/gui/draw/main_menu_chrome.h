// The main menu's chrome as the menu lays it out: the status and info
// bars, the desk, the title, the two module icons and their captions. The
// chrome test draws it and judges the picture; the instruction benchmark
// counts what drawing it costs. Header-only, so that the benchmarks of the
// release build can use it without the test suites.
#pragma once

#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/picture.h"

#include <cstdlib>

namespace main_menu_chrome
{

struct PictureLayout {
    unsigned int x, y, w, h;
    const char *file;
};

struct LabelLayout {
    unsigned int x, y, w, h;
    const char *text;
    int align;
};

inline constexpr PictureLayout kBars[] = {
    {0, 0, 800, 30, "/app/fct/bitmap/bar_status.bmp"},
    {0, 30, 800, 420, "/app/fct/bitmap/bg_main.bmp"},
    {0, 450, 800, 30, "/app/fct/bitmap/bar_info.bmp"},
};
inline constexpr LabelLayout kTitle = {
    0, 5, 800, 30, "MainBoard  testV20150629", GUILABEL_ALIGN_CENTER};
inline constexpr PictureLayout kIcons[] = {
    {500, 170, 80, 80, "/app/fct/bitmap/ico_1.bmp"},
    {200, 170, 80, 80, "/app/fct/bitmap/ico_2.bmp"},
};
inline constexpr LabelLayout kCaptions[] = {
    {470, 255, 140, 16, "Opticl_FCT", GUILABEL_ALIGN_CENTER},
    {170, 255, 140, 16, "MainBoard_FCT", GUILABEL_ALIGN_CENTER},
    {20, 458, 630, 16, "Welcome to K750_FCT !", GUILABEL_ALIGN_LEFT},
};

// Shows one picture as a window's Paint does: created, displayed, gone.
inline int Show(const PictureLayout &layout)
{
    GUIPICTURE *pPicture = CreatePicture(layout.x, layout.y, layout.w, layout.h, layout.file);
    const int iResult = DisplayPicture(pPicture);
    DestroyPicture(&pPicture);
    return iResult;
}

inline int Show(const LabelLayout &layout)
{
    GUICHAR *pText = TransString(layout.text);
    GUILABEL *pLabel = CreateLabel(layout.x, layout.y, layout.w, layout.h, pText);
    SetLabelAlign(layout.align, pLabel);
    const int iResult = DisplayLabel(pLabel);
    DestroyLabel(&pLabel);
    free(pText);
    return iResult;
}

// Bars, title, icons, captions, in the order the menu paints them; the
// first component that fails to display ends it with its code.
inline int Paint()
{
    for (const PictureLayout &bar : kBars) {
        if (const int iResult = Show(bar))
            return iResult;
    }
    if (const int iResult = Show(kTitle))
        return iResult;
    for (const PictureLayout &icon : kIcons) {
        if (const int iResult = Show(icon))
            return iResult;
    }
    for (const LabelLayout &caption : kCaptions) {
        if (const int iResult = Show(caption))
            return iResult;
    }
    return 0;
}

} // namespace main_menu_chrome
