// The touch panel's record stream through the touch reader's state
// machine, and every event it posts through the hit-test against a
// window's components and the mapping to window messages. The input is
// the byte stream the panel delivers: input_event records in the host's
// layout, the last one possibly cut short. When the stream runs out the
// program is shutting down (the exit flag is set), as the reader's wait
// expects.
#include "gui/event.h"
#include "gui/message.h"
#include "gui/scheduler.h"
#include "gui/touch.h"
#include "gui/window.h"
#include "platform/sim/sim_platform.h"

#include <sys/eventfd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const char *const kTouchDevice = "/dev/event2";

int NothingToDo(void *)
{
    return 0;
}

// The panel: one input's bytes, then nothing more. Its descriptor is
// always readable, as a device whose reader is about to see the end.
class RecordStream : public simplat::Device
{
  public:
    void set_records(const uint8_t *data, size_t size) { records_.assign(data, data + size); }

    std::shared_ptr<simplat::OpenFile> open(int) override
    {
        const int fd = simplat::reserve_descriptor();
        if (fd < 0 || eventfd_write(fd, 1) != 0)
            abort();
        return std::make_shared<Reader>(fd, records_);
    }

  private:
    class Reader : public simplat::OpenFile
    {
      public:
        Reader(int fd, const std::vector<uint8_t> &records) : OpenFile(fd), records_(records) {}
        ssize_t read(void *buf, size_t count) override
        {
            const size_t left = records_.size() - position_;
            if (left == 0) {
                SetExitFlag(1);
                return 0;
            }
            const size_t got = count < left ? count : left;
            memcpy(buf, records_.data() + position_, got);
            position_ += got;
            return static_cast<ssize_t>(got);
        }

      private:
        const std::vector<uint8_t> &records_;
        size_t position_ = 0;
    };

    std::vector<uint8_t> records_;
};

// A window like the application's: a background, buttons side by side
// and overlapping, one of them disabled, one on a higher layer.
struct Screen {
    GUIMESSAGE *pMessages = CreateMessage(1000, 1000);
    GUIEVENT *pEvents = CreateEvent(1000, EventPacketThread);
    GUIWINDOW *pWindow = CreateWindow(0, 0, 800, 480, NothingToDo, NothingToDo, NothingToDo,
                                      nullptr, DefaultWindowThread);
    GUICOMPONENT components[5] = {
        {{{{0, 0}, {799, 479}}, 1, 0, 0}},     {{{{100, 100}, {299, 199}}, 1, 1, 0}},
        {{{{150, 150}, {249, 179}}, 1, 0, 0}}, {{{{400, 100}, {599, 199}}, 0, 0, 0}},
        {{{{500, 150}, {699, 399}}, 1, 0, 1}},
    };
    std::shared_ptr<RecordStream> stream = std::make_shared<RecordStream>();

    Screen()
    {
        if (pMessages == nullptr || pEvents == nullptr || pWindow == nullptr)
            abort();
        simplat::set_counting_clock();
        SetCurrMessage(pMessages);
        SetCurrEvent(pEvents);
        MutexLock(&pWindow->Mutex);
        for (GUICOMPONENT &component : components)
            AddWindowComp(GUIOBJ_PICTURE, sizeof(component), &component, pWindow);
        MutexUnlock(&pWindow->Mutex);
        SetCurrWindow(pWindow);
        simplat::add_device(kTouchDevice, stream);
    }

    bool IsComponent(const void *p) const
    {
        for (const GUICOMPONENT &component : components) {
            if (p == &component)
                return true;
        }
        return false;
    }
};

// The reader's pauses (50 ms after a short read) pass at once on a clock
// that only counts.
Screen &TheScreen()
{
    static simplat::ScopedInstrument instrument;
    static Screen screen;
    return screen;
}

// Maps every queued event and takes every message the window would get.
void Dispatch(Screen &screen)
{
    while (EventPacketFunc(screen.pEvents) != -1) {
    }
    for (;;) {
        MutexLock(&screen.pMessages->Mutex);
        GUIMESSAGE_ITEM *pMsg = ReadMessageQueue(screen.pMessages);
        MutexUnlock(&screen.pMessages->Mutex);
        if (pMsg == nullptr)
            return;
        const bool bPress = pMsg->iMsgCode == GUIMSG_COMP_DOWN || pMsg->iMsgCode == GUIMSG_COMP_UP;
        if (!bPress || !screen.IsComponent(pMsg->pRecvObj)) {
            fprintf(stderr, "touch_records_fuzzer: message %d for %p\n", pMsg->iMsgCode,
                    pMsg->pRecvObj);
            abort();
        }
        free(pMsg);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Screen &screen = TheScreen();
    screen.stream->set_records(data, size);
    SetExitFlag(0);
    GUITOUCH *pTouch = CreateTouch(kTouchDevice, 1, DefaultTouchThread);
    if (pTouch == nullptr)
        abort();
    while (CustomTouchFunc(pTouch) != -5)
        Dispatch(screen);
    Dispatch(screen);
    DestroyTouch(&pTouch);
    return 0;
}
