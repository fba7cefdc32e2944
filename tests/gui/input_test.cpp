// The keypad and touch readers on the simulated devices: real records in a
// pipe, decoded into events in the event queue.
#include "gui/event.h"
#include "gui/input_device.h"
#include "gui/keypad.h"
#include "gui/scheduler.h"
#include "gui/touch.h"
#include "sim/input/input_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <unistd.h>
#include <vector>

namespace
{

void *NoThread(void *)
{
    return nullptr;
}

// The part of a queued event that the readers decide: code and value. Drain checks the type
// separately.
struct Posted {
    unsigned int uiCode;
    unsigned int uiValue;
    bool operator==(const Posted &other) const
    {
        return uiCode == other.uiCode && uiValue == other.uiValue;
    }
};

std::ostream &operator<<(std::ostream &out, const Posted &p)
{
    // Values print as upper and lower 16 bits, so a touch at (100, 200) reads 100:200 and key 3
    // reads 0:3.
    return out << "{" << p.uiCode << ", " << (p.uiValue >> 16) << ":" << (p.uiValue & 0xFFFF)
               << "}";
}

unsigned int At(unsigned x, unsigned y)
{
    return (x << 16) | y;
}

// Registers both simulated devices and makes an empty event object current, which is where the
// readers post. No thread runs: each test calls the read function itself, so the results do not
// depend on timing.
class InputTest : public ::testing::Test
{
  protected:
    InputTest()
    {
        simplat::add_device("/dev/keyb0", keypad_);
        simplat::add_device("/dev/event2", panel_);
        pEvent_ = CreateEvent(1000, NoThread);
        SetCurrEvent(pEvent_);
    }
    ~InputTest() override
    {
        // DestroyEvent reports an error when events are left, so the queue is emptied first.
        ClearEventQueue(pEvent_);
        DestroyEvent(&pEvent_);
    }
    // Empties the queue in order and frees each event, since reading hands over ownership. Each
    // check therefore sees only what was posted since the last call.
    std::vector<Posted> Drain()
    {
        std::vector<Posted> posted;
        while (GUIEVENT_ITEM *pEvent = ReadEventQueue(pEvent_)) {
            EXPECT_EQ(pEvent->uiEventType, 1u);
            posted.push_back({pEvent->uiEventCode, pEvent->uiEventValue});
            free(pEvent);
        }
        return posted;
    }

    // The first member, so it is set up before the devices are made and registered, and goes after
    // the other members.
    simplat::ScopedInstrument instrument_;
    std::shared_ptr<siminput::Keypad> keypad_ = std::make_shared<siminput::Keypad>();
    std::shared_ptr<siminput::TouchPanel> panel_ = std::make_shared<siminput::TouchPanel>();
    GUIEVENT *pEvent_;
};

TEST_F(InputTest, KeypadWordsBecomeKeyAndKnobEvents)
{
    GUIKEYPAD *pKeypad = CreateKeypad("/dev/keyb0", 2, NoThread);
    ASSERT_NE(pKeypad, nullptr);
    // Bits 16 to 19 tell a key (any set) from a knob step (all clear). For a key, bits 8 to 11
    // mean released and the low 8 bits are the key: 0x000807FF has 8, 7 and 0xFF there, so key
    // 0xFF is released.
    const struct {
        uint32_t uiWord;
        Posted Expected;
    } cases[] = {
        {0x00010003, {GUIEVENT_KEY_DOWN, 3}},    // F2 pressed
        {0x00010103, {GUIEVENT_KEY_UP, 3}},      // F2 released
        {0x00000001, {GUIEVENT_KNOB_CLOCK, 1}},  // bits 16..19 clear: a knob step
        {0x01000001, {GUIEVENT_KNOB_ANTI, 1}},   // ... anticlockwise
        {0x000807FF, {GUIEVENT_KEY_UP, 0xFF}},   // any bit of 8..11 means released
        {0x0F0F0012, {GUIEVENT_KEY_DOWN, 0x12}}, // a key whatever bits 24..27 say
        {siminput::Keypad::KeyDownWord(GUIKEY_AVG), {GUIEVENT_KEY_DOWN, GUIKEY_AVG}},
        {siminput::Keypad::KnobWord(false), {GUIEVENT_KNOB_ANTI, 1}},
    };
    for (const auto &c : cases) {
        keypad_->SendWord(c.uiWord);
        // One call reads one word and posts one event, so every case starts with an empty queue.
        EXPECT_EQ(CustomKeypadFunc(pKeypad), 0);
        EXPECT_EQ(Drain(), std::vector<Posted>{c.Expected}) << std::hex << c.uiWord;
    }
    EXPECT_EQ(DestroyKeypad(&pKeypad), 0);
    EXPECT_EQ(pKeypad, nullptr);
    EXPECT_EQ(CreateKeypad("/dev/absent", 2, NoThread), nullptr);
    EXPECT_EQ(CreateKeypad(nullptr, 2, NoThread), nullptr);
}

TEST_F(InputTest, FullEventQueueDropsTheNewEvent)
{
    GUIEVENT *pSmall = CreateEvent(1, NoThread);
    // The reader posts to the current event object, so this queue with room for one takes the
    // place of the fixture's.
    SetCurrEvent(pSmall);
    GUIKEYPAD *pKeypad = CreateKeypad("/dev/keyb0", 2, NoThread);
    keypad_->KeyDown(GUIKEY_ENTER);
    keypad_->KeyUp(GUIKEY_ENTER);
    EXPECT_EQ(CustomKeypadFunc(pKeypad), 0);
    // The key up was read from the device but found no room; the queue still holds only the key
    // down.
    EXPECT_EQ(CustomKeypadFunc(pKeypad), -3);
    EXPECT_EQ(pSmall->pEventQueue->iCount, 1);
    EXPECT_EQ(DestroyEvent(&pSmall), -3) << "still held an event: reported, and freed with it";
    DestroyKeypad(&pKeypad);
}

TEST_F(InputTest, ReleaseCarriesThePressPositionAndMovesAreThinned)
{
    GUITOUCH *pTouch = CreateTouch("/dev/event2", 1, NoThread);
    ASSERT_NE(pTouch, nullptr);
    // Times are in microseconds: 10000 is 10 ms after the press, inside the 60 ms gap. The gap
    // runs from the last posted event, so the move at 100000 is measured from the one at 70000,
    // not from the press.
    const uint64_t t0 = 1000000000;
    panel_->Press(100, 200, t0);
    panel_->Move(150, 200, t0 + 10000);  // within 60 ms of the press: not posted
    panel_->Move(200, 200, t0 + 70000);  // posted
    panel_->Move(250, 200, t0 + 100000); // 30 ms after: not posted
    panel_->Move(300, 200, t0 + 200000); // posted
    panel_->Release(t0 + 210000);
    // Six reports go through in four calls, one per posted event: a move that is held back does
    // not end a call.
    for (int step = 0; step < 4; step++)
        ASSERT_EQ(CustomTouchFunc(pTouch), 0);
    // The release carries (100, 200), where the press was, although the last move went to (300,
    // 200).
    EXPECT_EQ(Drain(), (std::vector<Posted>{{GUIEVENT_TOUCH_DOWN, At(100, 200)},
                                            {GUIEVENT_TOUCH_MOVE, At(200, 200)},
                                            {GUIEVENT_TOUCH_MOVE, At(300, 200)},
                                            {GUIEVENT_TOUCH_UP, At(100, 200)}}));
    DestroyTouch(&pTouch);
}

TEST_F(InputTest, TwoContactsGiveTheirDistance)
{
    GUITOUCH *pTouch = CreateTouch("/dev/event2", 1, NoThread);
    panel_->TwoFingers(100, 50, 40, 90, 5000000);
    ASSERT_EQ(CustomTouchFunc(pTouch), 0);
    // The distance is absolute on each axis: 100 - 40 gives 60 and 50 - 90 gives 40, packed like a
    // position.
    EXPECT_EQ(Drain(), (std::vector<Posted>{{GUIEVENT_TOUCH_PINCH, At(60, 40)}}));
    DestroyTouch(&pTouch);
}

TEST_F(InputTest, RelativePositionsAndUnacceptedRecords)
{
    using siminput::TouchPanel;
    GUITOUCH *pTouch = CreateTouch("/dev/event2", 1, NoThread);
    // Relative records fill in the position just as absolute ones do, and the EV_MSC record among
    // them is passed over without spoiling the report.
    panel_->SendRecords(
        {TouchPanel::Record(EV_REL, REL_X, 12), TouchPanel::Record(EV_REL, REL_Y, 34),
         TouchPanel::Record(EV_MSC, MSC_SCAN, 9), TouchPanel::Record(EV_KEY, BTN_TOUCH, 1),
         TouchPanel::Record(EV_SYN, SYN_REPORT, 0)},
        7000000);
    EXPECT_EQ(CustomTouchFunc(pTouch), 0);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{GUIEVENT_TOUCH_DOWN, At(12, 34)}}));

    panel_->SendRecords({TouchPanel::Record(EV_KEY, BTN_LEFT, 1)});
    // Unlike the EV_MSC record above, a record of a known type with an unaccepted code ends the
    // call with -3 and posts nothing.
    EXPECT_EQ(CustomTouchFunc(pTouch), -3) << "a mouse button is not a touch";
    panel_->SendRecords({TouchPanel::Record(EV_REL, REL_WHEEL, 1)});
    EXPECT_EQ(CustomTouchFunc(pTouch), -3);
    EXPECT_TRUE(Drain().empty());
    DestroyTouch(&pTouch);
}

TEST(InputThreads, ReadersStartedWithoutTheirObjectEndAtOnce)
{
    // The exit flag stays clear: the threads must end on their own.
    InitExitFlag();
    for (THREADFUNC fnReader : {DefaultKeypadThread, DefaultTouchThread, EventPacketThread}) {
        GUITHREAD Thread;
        ASSERT_EQ(ThreadCreate(&Thread, fnReader, nullptr), 0);
        // A reader that kept looping on its null argument would hang the test here.
        EXPECT_EQ(ThreadJoin(Thread, nullptr), 0);
    }
    EXPECT_EQ(EventPacketFunc(nullptr), -1);
}

// A wait on a descriptor that can never become readable returns on its
// own, with the exit flag clear, instead of retrying select for ever.
TEST(InputThreads, WaitOnADescriptorThatCanNeverBeReadEnds)
{
    simplat::ScopedInstrument instrument;
    InitExitFlag();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    close(ends[0]); // ends[0] is now a closed descriptor number
    // The cases are a closed number, a negative one and two beyond what an fd_set can hold; its
    // last valid descriptor is FD_SETSIZE - 1, and select cannot be used above that.
    for (int iFd : {ends[0], -1, static_cast<int>(FD_SETSIZE), static_cast<int>(FD_SETSIZE) + 7}) {
        // Runs in a thread of its own so that a wait that never ends shows up as a timeout of 2
        // seconds instead of blocking the test.
        auto wait = std::async(std::launch::async, [iFd] { return WaitInputReadable(iFd); });
        const bool ended = wait.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        // The future blocks in get and in its destructor until the wait returns, so a stuck wait
        // has to be released through the exit flag.
        if (!ended)
            SetExitFlag(1); // frees the loop so that the test can end
        EXPECT_TRUE(ended) << "descriptor " << iFd;
        EXPECT_EQ(wait.get(), 0) << "descriptor " << iFd;
        // Clears the flag again, or the next descriptor's wait could end because of the flag and
        // prove nothing.
        InitExitFlag();
    }
}

TEST(InputThreads, WaitReturnsAsSoonAsTheDeviceHasData)
{
    simplat::ScopedInstrument instrument;
    InitExitFlag();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The byte is in the pipe before the wait starts, so no second thread is needed; 1 means
    // readable, where a wait that gave up returns 0.
    ASSERT_EQ(write(ends[1], "k", 1), 1);
    EXPECT_EQ(WaitInputReadable(ends[0]), 1);
    close(ends[0]);
    close(ends[1]);
}

} // namespace
