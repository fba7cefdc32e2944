/*
 * Provides the window functions that the optical code calls to show messages, and records their
 * texts and calls for the tests instead of drawing anything. Each function passes its text to
 * Record, tagged with a window and an area number, or bumps a counter through Count; tests then
 * read copies back. A ClockHoldOnText can also stop the simulated clock the moment a chosen text
 * arrives. One mutex guards the texts, the counters and the armed hold, since texts may come from
 * other threads than the test's.
 */
#include "tests/optical/shown_texts.h"

#include "app/optical/frm_mainboard_setinfo.h"
#include "app/optical/frm_adjust_setinfo.h"
#include "app/optical/frm_apdadj_setinfo.h"
#include "app/optical/frm_opm_setinfo.h"
#include "app/windows/frm_optcheck_setinfo.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace optical_test
{

namespace
{

std::mutex textsMutex;
std::vector<ShownText> texts;
int traceAreaClears;
int f3Enables;

// The armed hold of a ClockHoldOnText, and whether its text came.
struct TextHold {
    Window window;
    size_t count;
    simplat::ClockHold clock;
    bool reached = false;
};
// There is a single slot, so one hold can be armed at a time; null means none.
std::unique_ptr<TextHold> textHold;

int Record(Window window, const char *pInfo, int area = 0)
{
    // A null text is ignored: it adds no entry and does not count towards a hold.
    if (pInfo == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(textsMutex);
    texts.push_back({window, pInfo, area});
    // The count covers every text of that window since the last clear, including those shown
    // before the hold was armed, and must match exactly. With two already there, a count of 3
    // fires on the next one. The clock stops while the lock is still held, so a waiting test sees
    // the hold as reached only once the clock is stopped.
    if (textHold && !textHold->reached && window == textHold->window &&
        std::count_if(texts.begin(), texts.end(), [window](const ShownText &shown) {
            return shown.window == window;
        }) == static_cast<long>(textHold->count)) {
        textHold->clock.Until(plat_monotonic_us());
        textHold->reached = true;
    }
    return 0;
}

int Count(int &counter)
{
    std::lock_guard<std::mutex> lock(textsMutex);
    counter++;
    return 0;
}

} // namespace

ClockHoldOnText::ClockHoldOnText(Window window, size_t count)
{
    std::lock_guard<std::mutex> lock(textsMutex);
    textHold = std::make_unique<TextHold>();
    textHold->window = window;
    textHold->count = count;
}

ClockHoldOnText::~ClockHoldOnText()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    textHold.reset();
}

bool ClockHoldOnText::Reached(double real_seconds) const
{
    // The limit is in real time, because the simulated clock may be the very one being held.
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    for (;;) {
        {
            // The lock ends with this block, before the sleep; otherwise Record would be kept
            // waiting by the thread that waits for it.
            std::lock_guard<std::mutex> lock(textsMutex);
            if (textHold && textHold->reached)
                return true;
        }
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ClockHoldOnText::Release()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    // The hold stays in its slot with its mark set, so Reached still answers true after the clock
    // runs on.
    if (textHold)
        textHold->clock.Release();
}

std::vector<ShownText> shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return texts;
}

std::vector<std::string> texts_in(Window window, int area)
{
    std::lock_guard<std::mutex> lock(textsMutex);
    std::vector<std::string> found;
    for (const ShownText &shown : texts) {
        if (shown.window == window && shown.area == area)
            found.push_back(shown.text);
    }
    return found;
}

void clear_shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    // An armed hold is left in place, but its count of texts starts again from zero.
    texts.clear();
    traceAreaClears = 0;
    f3Enables = 0;
}

int trace_area_clears()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return traceAreaClears;
}

int f3_enables()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return f3Enables;
}

} // namespace optical_test

using optical_test::Window;

int FrmAdjustSetInfo(char *pInfo)
{
    return optical_test::Record(Window::Adjust, pInfo);
}
int FrmAdjustSetDataInfo(char *pInfo, int BtnNo)
{
    // A number outside 1 to 4 is dropped, yet returns 0 just like a recorded text. This also keeps
    // area 0 for the windows that have no areas.
    if (BtnNo < 1 || BtnNo > 4)
        return 0;
    return optical_test::Record(Window::AdjustArea, pInfo, BtnNo);
}
int FrmOPMSetInfo(char *pInfo)
{
    return optical_test::Record(Window::Opm, pInfo);
}
int FrmMainBoardSetInfo(char *pInfo)
{
    return optical_test::Record(Window::MainBoard, pInfo);
}
int FrmApdAdjSetInfo1(char *pInfo)
{
    return optical_test::Record(Window::ApdAdjust, pInfo);
}
int FrmApdAdjSetInfo2(char *pInfo)
{
    return optical_test::Record(Window::ApdAdjustInfo2, pInfo);
}
int initTraceArea(void)
{
    // Just the number of calls is kept, as there is no text to record.
    return optical_test::Count(optical_test::traceAreaClears);
}
int SetBtnF3Able(void)
{
    return optical_test::Count(optical_test::f3Enables);
}
int FrmOptcheckSetDataInfo(char *pInfo, int BtnNo)
{
    if (BtnNo < 1 || BtnNo > 2)
        return 0;
    return optical_test::Record(Window::OptCheck, pInfo, BtnNo);
}
