/*
 * Runs the program on its own thread and ends it through the GUI's exit flag; a mutex guards the
 * result that the thread leaves for its callers.
 */
#include "sim/instrument/program_run.h"

#include "gui/event.h"
#include "gui/scheduler.h"

#include <chrono>

namespace siminstrument
{

ProgramRun::ProgramRun(std::function<int()> program)
{
    thread_ = std::thread([this, program = std::move(program)] {
        const int status = program();
        // Taken only after the program has returned, so callers are not blocked meanwhile; status
        // and flag become visible together.
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        finished_ = true;
        changed_.notify_all();
    });
}

ProgramRun::~ProgramRun()
{
    if (thread_.joinable())
        stop();
}

bool ProgramRun::finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

bool ProgramRun::wait_finished(double seconds) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return finished_; });
}

int ProgramRun::stop()
{
    do
        SetExitFlag(1);
    while (!wait_finished(0.02));
    // A second call finds the thread already joined and just returns the status.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

int TouchLayerAt(unsigned x, unsigned y)
{
    // The position packs x above the low 16 bits: x 2, y 3 gives 0x20003.
    GUIEVENT_ITEM Touch{GUIEVENT_TYPE_INPUT, GUIEVENT_TOUCH_DOWN, (x << 16) | y};
    return MatchEventLayer(&Touch);
}

} // namespace siminstrument
