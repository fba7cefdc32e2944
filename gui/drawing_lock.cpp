#include "gui/drawing_lock.h"

#include "platform/platform.h"

#include <mutex>

namespace
{

std::recursive_mutex &DrawingMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// How deep this thread is in drawing sequences; the outermost one's end is
// a finished picture.
thread_local unsigned g_uiDepth = 0;

} // namespace

GUIDrawingLock::GUIDrawingLock()
{
    DrawingMutex().lock();
    if (g_uiDepth++ == 0)
        plat_screen_drawing();
}

GUIDrawingLock::~GUIDrawingLock()
{
    if (--g_uiDepth == 0)
        plat_screen_drawn();
    DrawingMutex().unlock();
}
