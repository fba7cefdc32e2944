// The window machinery running for real: scheduler thread, window threads,
// the shared queue, on the simulated clock.
#include "gui/scheduler.h"
#include "platform/sim/sim_platform.h"
#include "sim/scenario/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

int ThreadsInProcess()
{
    int count = 0;
    DIR *tasks = opendir("/proc/self/task");
    while (dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

using scenario::WaitUntil;

// What the windows' callbacks did, in order, and in which thread.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::map<std::string, std::thread::id> threads;
    std::map<GUIWINDOW *, std::string> names;

    void Record(void *pWnd, const char *what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string name = names[static_cast<GUIWINDOW *>(pWnd)];
        events.push_back(name + "." + what);
        threads[name + "." + what] = std::this_thread::get_id();
    }
    int Count(const std::string &event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    bool Has(const std::string &event) { return Count(event) > 0; }
};

Journal *g_pJournal;

int RecordInit(void *pWnd)
{
    g_pJournal->Record(pWnd, "Init");
    return 0;
}
int RecordExit(void *pWnd)
{
    g_pJournal->Record(pWnd, "Exit");
    return 0;
}
int RecordPaint(void *pWnd)
{
    g_pJournal->Record(pWnd, "Paint");
    return 0;
}
int RecordLoop(void *pWnd)
{
    g_pJournal->Record(pWnd, "Loop");
    return 0;
}

// The GUI runtime as start-up builds it: message object, current window,
// exit flag, window-thread lock and the scheduler thread, at clock speed 20.
class RuntimeTest : public ::testing::Test
{
  protected:
    RuntimeTest() : instrument_(20.0)
    {
        // A first thread makes the thread sanitizer start its own helper
        // thread, which must not count as one of ours.
        std::thread([] {}).join();
        threads_before_ = ThreadsInProcess();
        g_pJournal = &journal_;
        pMsgObj_ = CreateMessage(1000, 1000);
        SetCurrMessage(pMsgObj_);
        InitCurrWindow();
        InitExitFlag();
        InitThreadLock();
        ThreadCreate(&scheduler_, WindowSchedulerThread, pMsgObj_);
    }
    ~RuntimeTest() override { Stop(); }

    // As the GUI environment's release does; `fnAfterScheduler` runs once
    // the scheduler has ended.
    void Stop(const std::function<void()> &fnAfterScheduler = {})
    {
        if (stopped_)
            return;
        stopped_ = true;
        SetExitFlag(1);
        ThreadJoin(scheduler_, nullptr);
        if (fnAfterScheduler)
            fnAfterScheduler();
        DestroyWindowsCalledTooLate(pMsgObj_);
        MutexLock(&pMsgObj_->Mutex);
        ClearMessageQueue(pMsgObj_);
        ClearMessageReg(pMsgObj_);
        MutexUnlock(&pMsgObj_->Mutex);
        EXPECT_EQ(DestroyMessage(&pMsgObj_), 0);
    }

    GUIWINDOW *Window(const std::string &name, WNDFUNC fnLoop = RecordLoop)
    {
        GUIWINDOW *pWnd =
            CreateWindow(0, 0, 800, 480, RecordInit, RecordExit, RecordPaint, fnLoop, nullptr);
        std::lock_guard<std::mutex> lock(journal_.mutex);
        journal_.names[pWnd] = name;
        return pWnd;
    }
    void Post(int iType, int iCode, void *pValue, void *pRecv = nullptr)
    {
        ASSERT_EQ(PostMessage(iType, iCode, reinterpret_cast<uintptr_t>(pValue), pRecv, pMsgObj_),
                  0);
    }
    void Call(GUIWINDOW *pWnd) { Post(GUIMSG_TYPE_SCHEDULER, GUIMSG_CALL_WINDOW, pWnd); }

    simplat::ScopedInstrument instrument_;
    int threads_before_;
    Journal journal_;
    GUIMESSAGE *pMsgObj_;
    GUITHREAD scheduler_;
    bool stopped_ = false;
};

TEST_F(RuntimeTest, CalledWindowRunsInitPaintAndLoopInItsOwnThread)
{
    GUIWINDOW *pWnd = Window("A");
    Call(pWnd);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Count("A.Loop") >= 3; }));
    {
        std::lock_guard<std::mutex> lock(journal_.mutex);
        ASSERT_GE(journal_.events.size(), 3u);
        EXPECT_EQ(journal_.events[0], "A.Init");
        EXPECT_EQ(journal_.events[1], "A.Paint");
        EXPECT_EQ(journal_.events[2], "A.Loop");
        const std::thread::id window_thread = journal_.threads["A.Init"];
        EXPECT_NE(window_thread, std::this_thread::get_id());
        EXPECT_EQ(journal_.threads["A.Paint"], window_thread);
        EXPECT_EQ(journal_.threads["A.Loop"], window_thread);
    }
    EXPECT_EQ(GetCurrWindow(), pWnd);
    EXPECT_EQ(pWnd->Visible.iFocus, 1);
}

TEST_F(RuntimeTest, LoopCanBeDisabledAndEnabled)
{
    GUIWINDOW *pWnd = Window("A");
    Call(pWnd);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Has("A.Loop"); }));
    auto drained = [&] {
        MutexLock(&pMsgObj_->Mutex);
        const bool bDrained = ListEmpty(pMsgObj_->pMsgQueue);
        MutexUnlock(&pMsgObj_->Mutex);
        return bDrained;
    };
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_DISABLE_LOOP, pWnd);
    ASSERT_TRUE(WaitUntil(drained)) << "the last loop message is dropped";
    const int iLoops = journal_.Count("A.Loop");
    // A paint posts a loop message of its own, which is dropped too. The
    // window takes messages one at a time: once it has taken the marker
    // posted after that loop message, it has handled the loop message.
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_PAINT_WINDOW, pWnd);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Count("A.Paint") == 2 && drained(); }));
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_DISABLE_LOOP, pWnd);
    ASSERT_TRUE(WaitUntil(drained));
    EXPECT_EQ(journal_.Count("A.Loop"), iLoops);

    Post(GUIMSG_TYPE_WINDOW, GUIMSG_ENABLE_LOOP, pWnd);
    EXPECT_TRUE(WaitUntil([&] { return journal_.Count("A.Loop") > iLoops + 2; }));
}

std::atomic<int> g_iKeyValue;
int KeyHandler(void *pInArg, int, void *, int)
{
    g_iKeyValue = static_cast<int>(reinterpret_cast<uintptr_t>(pInArg));
    return 0;
}

TEST_F(RuntimeTest, WindowWithoutLoopStillHandlesRegistryMessages)
{
    GUIWINDOW *pWnd = Window("A", nullptr);
    g_iKeyValue = 0;
    MutexLock(&pMsgObj_->Mutex);
    LoginMessageReg(GUIMSG_KEY_DOWN, pWnd, KeyHandler, nullptr, 0, pMsgObj_);
    MutexUnlock(&pMsgObj_->Mutex);
    Call(pWnd);
    ASSERT_TRUE(WaitUntil([&] { return GetCurrWindow() == pWnd; }));
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_KEY_DOWN, reinterpret_cast<void *>(uintptr_t{0x11}), pWnd);
    EXPECT_TRUE(WaitUntil([&] { return g_iKeyValue == 0x11; }));
    EXPECT_FALSE(journal_.Has("A.Loop"));
}

GUIWINDOW *g_pNext;
int NavigateToNext(void *pWnd, int, void *, int)
{
    // The navigation sequence of a window handler: exit myself, call the next.
    GUIMESSAGE *pMsgObj = GetCurrMessage();
    PostMessage(GUIMSG_TYPE_WINDOW, GUIMSG_EXIT_WINDOW, reinterpret_cast<uintptr_t>(pWnd), nullptr,
                pMsgObj);
    PostMessage(GUIMSG_TYPE_SCHEDULER, GUIMSG_CALL_WINDOW, reinterpret_cast<uintptr_t>(g_pNext),
                nullptr, pMsgObj);
    return 0;
}

TEST_F(RuntimeTest, NavigationHandsTheWindowThreadOverInOrder)
{
    GUIWINDOW *pFirst = Window("A");
    g_pNext = Window("B");
    MutexLock(&pMsgObj_->Mutex);
    LoginMessageReg(GUIMSG_ERRPROC, pFirst, NavigateToNext, nullptr, 0, pMsgObj_);
    MutexUnlock(&pMsgObj_->Mutex);
    Call(pFirst);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Has("A.Loop"); }));
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_ERRPROC, pFirst, pFirst);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Has("B.Loop"); }));

    {
        std::lock_guard<std::mutex> lock(journal_.mutex);
        std::vector<std::string> lifecycle;
        for (const auto &event : journal_.events)
            if (event.find(".Loop") == std::string::npos)
                lifecycle.push_back(event);
        EXPECT_EQ(lifecycle,
                  (std::vector<std::string>{"A.Init", "A.Paint", "A.Exit", "B.Init", "B.Paint"}))
            << "B starts only after A has exited";
        const auto first_loop = std::find(journal_.events.begin(), journal_.events.end(), "B.Loop");
        const auto paint = std::find(journal_.events.begin(), journal_.events.end(), "B.Paint");
        EXPECT_GT(first_loop, paint)
            << "A's last loop message does not run B's Loop before its Init";
    }
    EXPECT_NE(journal_.threads["A.Init"], journal_.threads["B.Init"]);
    EXPECT_EQ(GetCurrWindow(), g_pNext);
    // A's record is freed by the scheduler once B is current; the sanitizer
    // builds report it if it is freed too early or never.
}

TEST_F(RuntimeTest, ExitedWindowThatIsStillCurrentIsKeptUntilShutdown)
{
    GUIWINDOW *pWnd = Window("A");
    Call(pWnd);
    ASSERT_TRUE(WaitUntil([&] { return GetCurrWindow() == pWnd; }));
    Post(GUIMSG_TYPE_WINDOW, GUIMSG_EXIT_WINDOW, pWnd);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Has("A.Exit"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the scheduler handles the destroy
    EXPECT_EQ(GetCurrWindow(), pWnd);
    EXPECT_EQ(pWnd->Visible.iFocus, 1) << "the record is still there";
    Stop();
    EXPECT_EQ(GetCurrWindow(), nullptr);
    EXPECT_EQ(journal_.Count("A.Exit"), 1) << "Exit runs once";
}

TEST_F(RuntimeTest, SchedulerIgnoresUnknownCodesAndNullWindows)
{
    Post(GUIMSG_TYPE_SCHEDULER, 9, nullptr);
    Post(GUIMSG_TYPE_SCHEDULER, GUIMSG_CALL_WINDOW, nullptr);
    Post(GUIMSG_TYPE_SCHEDULER, GUIMSG_DESTROY_WINDOW, nullptr);
    GUIWINDOW *pWnd = Window("A");
    Call(pWnd);
    EXPECT_TRUE(WaitUntil([&] { return journal_.Has("A.Loop"); }));
}

TEST_F(RuntimeTest, ExitGuiMessageStopsTheScheduler)
{
    Post(GUIMSG_TYPE_SCHEDULER, GUIMSG_EXIT_GUI, nullptr);
    EXPECT_TRUE(WaitUntil([] { return GetExitFlag() == 1; }));
}

TEST_F(RuntimeTest, ShutdownRunsExitAndLeavesNoThread)
{
    GUIWINDOW *pFirst = Window("A");
    GUIWINDOW *pWaiting = Window("B");
    Call(pFirst);
    ASSERT_TRUE(WaitUntil([&] { return journal_.Has("A.Loop"); }));
    Call(pWaiting); // its thread waits for the window-thread lock
    ASSERT_TRUE(WaitUntil([&] { return ThreadsInProcess() == threads_before_ + 3; }));

    Stop();
    EXPECT_EQ(ThreadsInProcess(), threads_before_);
    EXPECT_EQ(journal_.Count("A.Exit"), 1);
    EXPECT_FALSE(journal_.Has("B.Init"))
        << "a window that never ran is not initialised at shutdown";
    EXPECT_EQ(GetCurrWindow(), nullptr);
}

TEST_F(RuntimeTest, ShutdownFreesWindowsCalledButNeverStarted)
{
    GUIWINDOW *pLate = Window("late");
    // The call and the exit flag arrive together: whether the scheduler
    // starts the window's thread or finds the call while shutting down, the
    // window is never initialised and its record is freed (the sanitizer
    // builds' leak check shows it).
    MutexLock(&pMsgObj_->Mutex);
    auto *pItem = static_cast<GUIMESSAGE_ITEM *>(malloc(sizeof(GUIMESSAGE_ITEM)));
    *pItem = GUIMESSAGE_ITEM{GUIMSG_TYPE_SCHEDULER, GUIMSG_CALL_WINDOW,
                             reinterpret_cast<uintptr_t>(pLate), 0, nullptr};
    ASSERT_EQ(WriteMessageQueue(pItem, pMsgObj_), 0);
    SetExitFlag(1);
    MutexUnlock(&pMsgObj_->Mutex);
    Stop();
    EXPECT_FALSE(journal_.Has("late.Init"));
    EXPECT_EQ(ThreadsInProcess(), threads_before_);
}

TEST_F(RuntimeTest, ShutdownFreesWindowsCalledAfterTheSchedulerEnded)
{
    // The program's first window is created and called while the exit flag
    // may already have ended the scheduler: nothing runs the window, and
    // its record is freed with the scheduler's leftover messages (the
    // sanitizer builds' leak check shows it).
    Stop([this] { Call(Window("too late")); });
    EXPECT_FALSE(journal_.Has("too late.Init"));
    EXPECT_EQ(ThreadsInProcess(), threads_before_);
}

} // namespace
