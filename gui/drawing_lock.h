// Drawing reads process-wide current objects (font, pen, brush and their
// colours) that a component's display replaces for a moment and that a
// window recolours around a pressed look. Two threads drawing at once would
// draw with each other's colours, interleave one label's background and
// text, or put back each other's font (leaving current a font its window
// has since destroyed). So all drawing is serialised by one lock. It is
// recursive: the framework's display operations take it for each call,
// and a window takes it around a whole sequence of them (a background, a
// colour change, a label) that must appear as one.
#pragma once

class GUIDrawingLock
{
  public:
    GUIDrawingLock();
    ~GUIDrawingLock();
    GUIDrawingLock(const GUIDrawingLock &) = delete;
    GUIDrawingLock &operator=(const GUIDrawingLock &) = delete;
};
