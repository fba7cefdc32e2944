// The on-screen keypad for a serial the scanner cannot read: a touch on
// the status bar's corner mark (its left 40 x 30 pixels, which no window
// uses) opens it over the middle of the screen; OK makes the typed serial
// the current unit, ESC leaves it. While it is open it takes every touch,
// and when it closes the screen beneath it comes back.
#pragma once

// The event thread's look at a touch (GUIEVENT_TOUCH_DOWN, _UP, _MOVE at
// x, y): true when the keypad took it.
bool SerialKeypadTouch(unsigned int uiEventCode, unsigned int x, unsigned int y);
bool SerialKeypadOpen();
