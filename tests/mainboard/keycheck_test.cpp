// The key check window: every front-panel key shown pressed while held,
// knob steps flashed, touches on the key pictures ignored.
#include "gui/keypad.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "tests/mainboard/mainboard_harness.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace mainboard_test;

struct KeySpot {
    unsigned code; // 0: a knob direction
    const char *text;
    unsigned x, y, w, h; // picture
    const char *family;  // "<family>_press.bmp" / "_unpress.bmp"
    unsigned lx, ly, lw; // label
};

const KeySpot kKeySpots[] = {
    {GUIKEY_MENU, "Menu", 30, 50, 120, 60, "enter", 20, 60, 100},
    {GUIKEY_F1, "F1", 30, 150, 120, 60, "enter", 20, 160, 100},
    {GUIKEY_F2, "F2", 30, 250, 120, 60, "enter", 20, 260, 100},
    {GUIKEY_F3, "F3", 30, 350, 120, 60, "enter", 20, 360, 100},
    {GUIKEY_F4, "F4", 140, 50, 120, 60, "enter", 130, 60, 100},
    {GUIKEY_F5, "F5", 140, 150, 120, 60, "enter", 130, 160, 100},
    {GUIKEY_ESC, "Esc", 140, 250, 120, 60, "enter", 130, 260, 100},
    {GUIKEY_FILE, "File", 140, 350, 120, 60, "enter", 130, 360, 100},
    {GUIKEY_SCALE, "Scale", 280, 50, 120, 60, "enter", 270, 60, 100},
    {GUIKEY_SETUP, "Setup", 400, 50, 120, 60, "enter", 390, 60, 100},
    {GUIKEY_REALT, "Realt", 280, 350, 120, 60, "enter", 270, 360, 100},
    {GUIKEY_AVG, "Avg", 400, 350, 120, 60, "enter", 390, 360, 100},
    {GUIKEY_UP, "Up", 355, 130, 70, 70, "up", 340, 140, 80},
    {GUIKEY_DOWN, "Down", 355, 275, 70, 70, "down", 340, 284, 80},
    {GUIKEY_LEFT, "Left", 285, 200, 70, 70, "left", 268, 208, 80},
    {GUIKEY_RIGHT, "Right", 425, 200, 70, 70, "right", 410, 208, 80},
    {GUIKEY_ENTER, "Enter", 355, 200, 70, 70, "key", 340, 208, 80},
    {GUIKEY_KNOB, "Knob", 620, 200, 70, 70, "key", 605, 208, 80},
    {0, "Clock", 690, 200, 70, 70, "right", 675, 208, 80},
    {0, "Anti", 550, 200, 70, 70, "left", 535, 208, 80},
};
const KeySpot &kClock = kKeySpots[18];
const KeySpot &kAnti = kKeySpots[19];

class KeyCheck : public MainBoardTest
{
  protected:
    void SetUp() override
    {
        MainBoardTest::SetUp();
        ASSERT_TRUE(Navigate([this] { Tap(MB_BTN_F4); }, "Key Check"));
    }
    // The picture with its label, over the part of the picture above the
    // label's row (the label draws over the rest).
    bool KeyLook(const KeySpot &key, bool pressed)
    {
        const std::string bitmap = std::string("/app/fct/bitmap/") + key.family +
                                   (pressed ? "_press.bmp" : "_unpress.bmp");
        // The enter keys of the left columns lie 10 px under their right
        // neighbours.
        return scenario_.PictureShownAt(bitmap, key.x, key.y, key.w - 10, key.ly - key.y) &&
               scenario_.TextCentredIn(key.text, key.lx, key.ly, key.lw,
                                       pressed ? kPressedText : kWhite);
    }
    bool ShowsKey(const KeySpot &key, bool pressed)
    {
        return Eventually([&] { return KeyLook(key, pressed); });
    }
};

TEST_F(KeyCheck, EveryKeyIsShownReleasedOnEntry)
{
    for (const KeySpot &key : kKeySpots)
        EXPECT_TRUE(ShowsKey(key, false)) << key.text;
    EXPECT_TRUE(ShowsPicture("/app/fct/bitmap/btn_back.bmp", 650, 454, 60, 25));
    EXPECT_TRUE(scenario_.Screenshot(std::string(FCT_TEST_OUTPUT_DIR) + "/key_check.png"));
}

TEST_F(KeyCheck, EachKeyShowsItsPictureWhileHeld)
{
    for (const KeySpot &key : kKeySpots) {
        if (key.code == 0)
            continue;
        scenario_.KeyPress(key.code);
        EXPECT_TRUE(ShowsKey(key, true)) << key.text;
        scenario_.KeyRelease(key.code);
        EXPECT_TRUE(ShowsKey(key, false)) << key.text;
    }
}

TEST_F(KeyCheck, SeveralKeysMayBeHeldAtOnce)
{
    scenario_.KeyPress(GUIKEY_F3);
    scenario_.KeyPress(GUIKEY_KNOB);
    EXPECT_TRUE(ShowsKey(kKeySpots[3], true));
    EXPECT_TRUE(ShowsKey(kKeySpots[17], true));
    EXPECT_TRUE(KeyLook(kClock, false)) << "pushing the knob is not turning it";
    scenario_.KeyRelease(GUIKEY_F3);
    EXPECT_TRUE(ShowsKey(kKeySpots[3], false));
    EXPECT_TRUE(KeyLook(kKeySpots[17], true)) << "the knob is still held";
}

TEST_F(KeyCheck, CodesOutsideTheKeysAndTouchesOnKeysChangeNothing)
{
    const std::vector<unsigned> before = scenario_.Region(0, 30, 799, 449);
    scenario_.KeyPress(0);
    scenario_.KeyRelease(0);
    scenario_.KeyPress(19);
    scenario_.KeyRelease(19);
    scenario_.Tap(90, 80); // the Menu key's picture
    // Taken after everything above.
    scenario_.KeyPress(GUIKEY_AVG);
    ASSERT_TRUE(ShowsKey(kKeySpots[11], true));
    scenario_.KeyRelease(GUIKEY_AVG);
    ASSERT_TRUE(ShowsKey(kKeySpots[11], false));
    EXPECT_EQ(scenario_.Region(0, 30, 799, 449), before);
}

TEST_F(KeyCheck, BackReturnsToTheMainBoardWindow)
{
    scenario_.KeyPress(GUIKEY_F1);
    ASSERT_TRUE(ShowsKey(kKeySpots[1], true));
    ASSERT_TRUE(Back("Mainboard FCT"));
    EXPECT_TRUE(ShowsText("K750 Mainboard FCT !", 20, 458));
    // Coming back, every key is released again.
    ASSERT_TRUE(Navigate([this] { Tap(MB_BTN_F4); }, "Key Check"));
    EXPECT_TRUE(ShowsKey(kKeySpots[1], false));
}

// At real time once the window is shown, so that each 100 ms flash can be
// watched on the screen.
class KnobFlashes : public KeyCheck
{
  protected:
    void SetUp() override
    {
        KeyCheck::SetUp();
        simplat::set_clock_speed(1.0);
    }

    struct Flash {
        uint64_t start_us, end_us;
    };

    // The flashes of a knob picture while `turn` runs, watched on one pixel
    // of its mark (which the pressed and released pictures colour
    // differently), until no new flash has come for 400 ms.
    std::vector<Flash> WatchFlashes(const KeySpot &key, const std::function<void()> &turn)
    {
        const unsigned mx = key.x + key.w / 2, my = key.y + key.h / 2 + 4;
        const unsigned pressed_colour = BitmapPixel(key, "_press.bmp", mx, my);
        EXPECT_NE(pressed_colour, BitmapPixel(key, "_unpress.bmp", mx, my));
        std::atomic<bool> watching{true};
        std::mutex mutex;
        std::vector<Flash> flashes;
        std::thread watcher([&] {
            bool was_pressed = false;
            while (watching) {
                const bool pressed =
                    scenario::SameAtPanelPrecision(scenario_.Pixel(mx, my), pressed_colour);
                if (pressed != was_pressed) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (pressed)
                        flashes.push_back({plat_monotonic_us(), 0});
                    else
                        flashes.back().end_us = plat_monotonic_us();
                }
                was_pressed = pressed;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        turn();
        size_t seen = ~size_t{0};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            std::lock_guard<std::mutex> lock(mutex);
            if (flashes.size() == seen && (seen == 0 || flashes.back().end_us != 0))
                break;
            seen = flashes.size();
        }
        watching = false;
        watcher.join();
        return flashes;
    }

    unsigned BitmapPixel(const KeySpot &key, const char *look, unsigned x, unsigned y)
    {
        std::string error;
        const auto bitmap = scenario::ReadBmpPixels(
            simplat::host_path(std::string("/app/fct/bitmap/") + key.family + look), error);
        EXPECT_TRUE(bitmap.has_value()) << error;
        return bitmap ? bitmap->at(x - key.x, y - key.y) : 0;
    }
};

TEST_F(KnobFlashes, EachStepFlashesTheClockPictureOnce)
{
    const auto flashes = WatchFlashes(kClock, [this] {
        for (int step = 0; step < 5; step++) {
            scenario_.Knob(true, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    ASSERT_EQ(flashes.size(), 5u);
    for (const Flash &flash : flashes)
        EXPECT_GE(flash.end_us - flash.start_us, 90000u) << "each flash lasts 100 ms";
    EXPECT_TRUE(ShowsKey(kClock, false));
    EXPECT_TRUE(KeyLook(kAnti, false));
    EXPECT_TRUE(KeyLook(kKeySpots[17], false)) << "the Knob picture is left alone";
}

TEST_F(KnobFlashes, FiveQuickStepsFlashOneAfterAnother)
{
    // Back to back the five flashes show as one press of about half a
    // second: the window thread flashes them in turn.
    const auto flashes = WatchFlashes(kClock, [this] { scenario_.Knob(true, 5); });
    ASSERT_FALSE(flashes.empty());
    EXPECT_GE(flashes.back().end_us - flashes.front().start_us, 5 * 90000u);
    EXPECT_TRUE(ShowsKey(kClock, false));
}

TEST_F(KnobFlashes, AnAnticlockwiseStepFlashesTheAntiPicture)
{
    const auto flashes = WatchFlashes(kAnti, [this] { scenario_.Knob(false, 1); });
    EXPECT_EQ(flashes.size(), 1u);
    EXPECT_TRUE(ShowsKey(kAnti, false));
    EXPECT_TRUE(KeyLook(kClock, false));
}

} // namespace
