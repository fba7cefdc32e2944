#include "sim/scenario/scenario.h"

#include "gui/event.h"
#include "gui/keypad.h"
#include "gui/message.h"
#include "gui/scheduler.h"
#include "gui/touch.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace scenario
{

struct Scenario::Runtime {
    GUIMESSAGE *pMsgObj = nullptr;
    GUIEVENT *pEventObj = nullptr;
    GUIKEYPAD *pKeypad = nullptr;
    GUITOUCH *pTouch = nullptr;
    std::vector<GUITHREAD> threads;

    bool StartThread(THREADFUNC fnEntry, void *pArg, const char *what)
    {
        GUITHREAD Thread;
        if (ThreadCreate(&Thread, fnEntry, pArg) != 0) {
            fprintf(stderr, "scenario: cannot start the %s thread\n", what);
            return false;
        }
        threads.push_back(Thread);
        return true;
    }

    void Release()
    {
        SetExitFlag(1);
        for (GUITHREAD Thread : threads)
            ThreadJoin(Thread, nullptr);
        if (pMsgObj != nullptr) {
            MutexLock(&pMsgObj->Mutex);
            ClearMessageQueue(pMsgObj);
            ClearMessageReg(pMsgObj);
            MutexUnlock(&pMsgObj->Mutex);
            DestroyMessage(&pMsgObj);
        }
        if (pEventObj != nullptr) {
            ClearEventQueue(pEventObj);
            DestroyEvent(&pEventObj);
        }
        if (pKeypad != nullptr)
            DestroyKeypad(&pKeypad);
        if (pTouch != nullptr)
            DestroyTouch(&pTouch);
    }
};

Scenario::Scenario(double speed)
    : instrument_(speed), touch_(std::make_shared<siminput::TouchPanel>()),
      keypad_(std::make_shared<siminput::Keypad>())
{
    simplat::add_device("/dev/event2", touch_);
    simplat::add_device("/dev/keyb0", keypad_);
}

Scenario::~Scenario()
{
    Stop();
}

bool Scenario::Start(GUIWINDOW *first)
{
    Stop();
    runtime_ = std::make_unique<Runtime>();
    Runtime &rt = *runtime_;
    if (InitExitFlag() != 0 || InitCurrWindow() != 0 || InitThreadLock() != 0) {
        fprintf(stderr, "scenario: cannot initialise the window state\n");
        return false;
    }
    rt.pMsgObj = CreateMessage(1000, 1000);
    rt.pEventObj = CreateEvent(1000, EventPacketThread);
    rt.pKeypad = CreateKeypad("/dev/keyb0", 2, DefaultKeypadThread);
    rt.pTouch = CreateTouch("/dev/event2", 1, DefaultTouchThread);
    if (rt.pMsgObj == nullptr || rt.pEventObj == nullptr || rt.pKeypad == nullptr ||
        rt.pTouch == nullptr) {
        fprintf(stderr, "scenario: cannot create the message, event or input objects\n");
        return false;
    }
    SetCurrMessage(rt.pMsgObj);
    SetCurrEvent(rt.pEventObj);
    SetCurrKeypad(rt.pKeypad);
    SetCurrTouch(rt.pTouch);
    if (!rt.StartThread(WindowSchedulerThread, rt.pMsgObj, "scheduler") ||
        !rt.StartThread(EventPacketThread, rt.pEventObj, "event") ||
        !rt.StartThread(rt.pKeypad->fnKeypadThread, rt.pKeypad, "keypad") ||
        !rt.StartThread(rt.pTouch->fnTouchThread, rt.pTouch, "touch"))
        return false;
    return PostMessage(GUIMSG_TYPE_SCHEDULER, GUIMSG_CALL_WINDOW,
                       reinterpret_cast<uintptr_t>(first), nullptr, rt.pMsgObj) == 0;
}

void Scenario::Stop()
{
    if (runtime_ == nullptr)
        return;
    runtime_->Release();
    runtime_.reset();
}

void Scenario::Tap(unsigned x, unsigned y)
{
    Press(x, y);
    Release();
}

void Scenario::Press(unsigned x, unsigned y)
{
    touch_->Press(x, y);
}
void Scenario::Move(unsigned x, unsigned y)
{
    touch_->Move(x, y);
}
void Scenario::Release()
{
    touch_->Release();
}
void Scenario::KeyPress(unsigned key)
{
    keypad_->KeyDown(key);
}
void Scenario::KeyRelease(unsigned key)
{
    keypad_->KeyUp(key);
}

void Scenario::Key(unsigned key)
{
    KeyPress(key);
    KeyRelease(key);
}

void Scenario::Knob(bool clockwise, unsigned steps)
{
    keypad_->Knob(clockwise, steps);
}

bool Scenario::WaitUntil(const std::function<bool()> &condition, double real_seconds)
{
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Scenario::WaitForWindow(GUIWINDOW *window, double real_seconds)
{
    return WaitUntil([window] { return GetCurrWindow() == window; }, real_seconds);
}

} // namespace scenario
