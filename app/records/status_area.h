// The records' place on the screen: the free left part of the status bar,
// between its decoration and the centred title, which no window uses. It
// shows the current unit's serial with its verdict at the current stage,
// and, while the card cannot take the records, that they wait in the
// instrument's storage. With no unit and a healthy card it shows nothing,
// so every screen stays as it was.
#pragma once

#include "app/records/unit_records.h"

#include <string>

struct GUIWINDOW;

// Where the area lies (pixels of the screen).
constexpr unsigned int kStatusAreaX = 44, kStatusAreaY = 0;
constexpr unsigned int kStatusAreaWidth = 256, kStatusAreaHeight = 30;

// Called after a window's Paint (which drew a fresh status bar): keeps
// what the bar shows under the area, then draws the area.
void StatusAreaAfterPaint(GUIWINDOW *pWndObj);
// Draws the area again with the records' status (any thread).
void StatusAreaRefresh();
// The texts the area shows now: the unit's, and the verdict's.
struct StatusAreaTexts {
    std::string unit;
    std::string verdict;
};
StatusAreaTexts StatusAreaTextsOf(const RecordStatus &Status);
