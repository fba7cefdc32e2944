/*
 * Makes the process-wide GUI objects in stages (devices, then queues and threads, then drawing
 * resources) and releases them again. A stage starts only when the one before returned 0, and what
 * it made stays in the file's pointers and started flags. These flags and pointers are the shared
 * state: MissingGUIPart reads them to name what is absent, and ReleaseGUI uses them to release
 * just what exists, so it also works after a start that stopped halfway.
 */
#include "app/shell/gui_environment.h"

#include "gui/brush.h"
#include "gui/event.h"
#include "gui/font.h"
#include "gui/framebuffer.h"
#include "gui/keypad.h"
#include "gui/message.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/scheduler.h"
#include "gui/touch.h"

namespace
{

GUIFBMAP *pEnvFbmap = nullptr;
GUIKEYPAD *pEnvKeypad = nullptr;
GUITOUCH *pEnvTouch = nullptr;
GUIEVENT *pEnvEvent = nullptr;
GUIMESSAGE *pEnvMessage = nullptr;
GUIPALETTE *pEnvPalette = nullptr;
GUIPEN *pEnvPen = nullptr;
GUIBRUSH *pEnvBrush = nullptr;
GUIFONT *pEnvFont = nullptr;
GUITHREAD thdScheduler;
GUITHREAD thdEvent;
// These flags, not the handles, tell whether there is a thread to join.
bool bSchedulerStarted = false;
bool bEventStarted = false;

// A missing framebuffer does not stop the keypad and touch screen from being tried; the -2 is kept
// and returned at the end.
int OpenDevices()
{
    int iResult = 0;
    pEnvFbmap = CreateFbmap("/dev/fb0", 1, 800, 480, DefaultFbThread);
    if (pEnvFbmap == nullptr)
        iResult = -2;
    else
        SetCurrFbmap(pEnvFbmap);
    // The keypad is optional: the instrument still runs on touch alone.
    pEnvKeypad = CreateKeypad("/dev/keyb0", 2, DefaultKeypadThread);
    if (pEnvKeypad != nullptr)
        SetCurrKeypad(pEnvKeypad);
    pEnvTouch = CreateTouch("/dev/event2", 1, DefaultTouchThread);
    if (pEnvTouch == nullptr)
        return -2;
    SetCurrTouch(pEnvTouch);
    return iResult;
}

int StartQueuesAndThreads()
{
    int iResult = 0;
    pEnvEvent = CreateEvent(1000, EventPacketThread);
    if (pEnvEvent == nullptr)
        iResult = -3;
    else
        SetCurrEvent(pEnvEvent);
    pEnvMessage = CreateMessage(1000, 1000);
    if (pEnvMessage == nullptr)
        iResult = -3;
    else
        SetCurrMessage(pEnvMessage);
    // Both queues are needed from here on, because each thread is started with one of them as its
    // argument.
    if (iResult != 0)
        return iResult;
    if (InitThreadLock() != 0)
        return -3;
    if (ThreadCreate(&thdScheduler, WindowSchedulerThread, pEnvMessage) != 0)
        return -3;
    // Set at once, before the next step can fail: if InitCurrWindow then returns an error,
    // ReleaseGUI still knows that it has a scheduler to join.
    bSchedulerStarted = true;
    if (InitCurrWindow() != 0)
        return -3;
    if (ThreadCreate(&thdEvent, EventPacketThread, pEnvEvent) != 0)
        return -3;
    bEventStarted = true;
    return 0;
}

// Tries all four resources and makes current each one that exists, even when another failed and
// the result is -4.
int CreateDrawingResources()
{
    int iResult = 0;
    pEnvPalette = CreatePalette(256);
    pEnvPen = CreatePen(1, 1, 0x000000);
    pEnvBrush = CreateBrush(1);
    pEnvFont = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0x00FFFFFF, 0xFFFFFFFF);
    if (pEnvPalette == nullptr || pEnvPen == nullptr || pEnvBrush == nullptr || pEnvFont == nullptr)
        iResult = -4;
    if (pEnvPalette != nullptr)
        SetCurrPalette(pEnvPalette);
    if (pEnvPen != nullptr)
        SetCurrPen(pEnvPen);
    if (pEnvBrush != nullptr)
        SetCurrBrush(pEnvBrush);
    if (pEnvFont != nullptr)
        SetCurrFont(pEnvFont);
    return iResult;
}

// A thread that was never started counts as joined. The flag is cleared before the join, so a
// second call does not join the same thread again.
int JoinThread(GUITHREAD Thread, bool &bStarted)
{
    if (!bStarted)
        return 0;
    bStarted = false;
    return ThreadJoin(Thread, nullptr) != 0 ? -2 : 0;
}

} // namespace

// The tests follow the order of creation, because a failed stage leaves the later ones untried.
// Without a framebuffer the event object is missing too, but the framebuffer is what gets named.
const char *MissingGUIPart()
{
    if (pEnvFbmap == nullptr)
        return "the framebuffer /dev/fb0";
    if (pEnvTouch == nullptr)
        return "the touch screen /dev/event2";
    if (pEnvEvent == nullptr)
        return "the event object";
    if (pEnvMessage == nullptr)
        return "the message object";
    if (!bSchedulerStarted || !bEventStarted)
        return "the scheduler and event threads";
    if (pEnvPalette == nullptr || pEnvPen == nullptr || pEnvBrush == nullptr)
        return "the palette, pen and brush";
    if (pEnvFont == nullptr)
        return "the font /app/fct/font/unicode.fnt";
    return nullptr;
}

bool HasGUIKeypad()
{
    return pEnvKeypad != nullptr;
}

int InitializeGUI()
{
    if (InitExitFlag() != 0)
        return -1;
    const int iDevices = OpenDevices();
    if (iDevices != 0)
        return iDevices;
    const int iThreads = StartQueuesAndThreads();
    if (iThreads != 0)
        return iThreads;
    return CreateDrawingResources();
}

int ReleaseGUI()
{
    // The threads end first: the window thread may be drawing until the
    // scheduler has joined it, and must not outlive the font it draws with.
    int iThreads = JoinThread(thdEvent, bEventStarted);
    if (JoinThread(thdScheduler, bSchedulerStarted) != 0)
        iThreads = -2;

    int iResult = 0;
    if ((pEnvFont != nullptr && DestroyFont(&pEnvFont) != 0) ||
        (pEnvPen != nullptr && DestroyPen(&pEnvPen) != 0))
        iResult = -1;
    if (pEnvBrush != nullptr && DestroyBrush(&pEnvBrush) != 0)
        return -1;
    // Made at start-up like the others, so released with them.
    if (pEnvPalette != nullptr)
        DestroyPalette(&pEnvPalette);
    if (iResult != 0)
        return iResult;

    // A failed join is reported only from here on, so a drawing resource error (-1) takes
    // precedence over it. With -2 carried over, the queues are still released, but the function
    // returns before the devices.
    iResult = iThreads;
    if (pEnvMessage != nullptr) {
        // Only once both threads are known to have ended.
        if (iThreads == 0)
            DestroyWindowsCalledTooLate(pEnvMessage);
        // The mutex is a member of the message object, so it has to be unlocked before
        // DestroyMessage; the event object below follows the same order.
        MutexLock(&pEnvMessage->Mutex);
        ClearMessageQueue(pEnvMessage);
        ClearMessageReg(pEnvMessage);
        MutexUnlock(&pEnvMessage->Mutex);
        if (DestroyMessage(&pEnvMessage) != 0)
            iResult = -2;
    }
    if (pEnvEvent != nullptr) {
        MutexLock(&pEnvEvent->Mutex);
        ClearEventQueue(pEnvEvent);
        MutexUnlock(&pEnvEvent->Mutex);
        if (DestroyEvent(&pEnvEvent) != 0)
            return -2;
    }
    if (iResult != 0)
        return iResult;

    // A touch screen that fails to close does not keep the keypad and framebuffer from being
    // released.
    if (pEnvTouch != nullptr && DestroyTouch(&pEnvTouch) != 0)
        iResult = -3;
    if (pEnvKeypad != nullptr)
        DestroyKeypad(&pEnvKeypad);
    if (pEnvFbmap != nullptr && DestroyFbmap(&pEnvFbmap) != 0)
        iResult = -3;
    return iResult;
}
