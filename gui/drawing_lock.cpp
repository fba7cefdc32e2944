#include "gui/drawing_lock.h"

#include <mutex>

namespace
{

std::recursive_mutex &DrawingMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

GUIDrawingLock::GUIDrawingLock()
{
    DrawingMutex().lock();
}

GUIDrawingLock::~GUIDrawingLock()
{
    DrawingMutex().unlock();
}
