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
        return Appears([&] { return KeyLook(key, pressed); });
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

// The flashes of the knob pictures, watched on one pixel of each mark
// (which the pressed and released pictures colour differently) on every
// screen the program draws, timed in instrument time.
class KnobFlashes : public KeyCheck
{
  protected:
    struct Flash {
        uint64_t start_us, end_us; // end 0 while shown
    };

    void SetUp() override
    {
        KeyCheck::SetUp();
        watcher_ = std::thread([this] { Watch(); });
        ASSERT_TRUE(Eventually([this] { return watching_screen_.load(); }));
    }

    void TearDown() override
    {
        watching_ = false;
        if (watcher_.joinable())
            watcher_.join();
        KeyCheck::TearDown();
    }

    std::vector<Flash> Flashes(const KeySpot &key)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return flashes_[&key == &kClock ? 0 : 1];
    }

    // Waits until `count` flashes of `key` have ended.
    bool FlashesEnded(const KeySpot &key, size_t count)
    {
        return Eventually([&] {
            const std::vector<Flash> flashes = Flashes(key);
            return flashes.size() >= count && flashes[count - 1].end_us != 0;
        });
    }

  private:
    void Watch()
    {
        const KeySpot *keys[] = {&kClock, &kAnti};
        unsigned x[2], y[2], pressed_colour[2];
        bool was_pressed[2] = {false, false};
        for (int k = 0; k < 2; k++) {
            x[k] = keys[k]->x + keys[k]->w / 2;
            y[k] = keys[k]->y + keys[k]->h / 2 + 4;
            pressed_colour[k] = BitmapPixel(*keys[k], "_press.bmp", x[k], y[k]);
            EXPECT_NE(pressed_colour[k], BitmapPixel(*keys[k], "_unpress.bmp", x[k], y[k]));
        }
        simplat::ScreenWatch watch(simplat::clock_page());
        watching_screen_ = true;
        while (watching_) {
            const uint64_t drawn = watch.Drawn();
            for (int k = 0; k < 2; k++) {
                const bool pressed =
                    simscreen::SameAtPanelPrecision(scenario_.Pixel(x[k], y[k]), pressed_colour[k]);
                if (pressed != was_pressed[k]) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (pressed)
                        flashes_[k].push_back({plat_monotonic_us(), 0});
                    else
                        flashes_[k].back().end_us = plat_monotonic_us();
                }
                was_pressed[k] = pressed;
            }
            watch.Looked(drawn);
            watch.WaitForNextScreen(drawn, 5);
        }
    }

    unsigned BitmapPixel(const KeySpot &key, const char *look, unsigned x, unsigned y)
    {
        std::string error;
        const auto bitmap = simscreen::ReadBmpPixels(
            simplat::host_path(std::string("/app/fct/bitmap/") + key.family + look), error);
        EXPECT_TRUE(bitmap.has_value()) << error;
        return bitmap ? bitmap->at(x - key.x, y - key.y) : 0;
    }

    std::atomic<bool> watching_{true};
    std::atomic<bool> watching_screen_{false};
    std::thread watcher_;
    std::mutex mutex_;
    std::vector<Flash> flashes_[2]; // clockwise, anticlockwise
};

TEST_F(KnobFlashes, EachStepFlashesTheClockPictureOnce)
{
    for (size_t step = 1; step <= 5; step++) {
        scenario_.Knob(true, 1);
        ASSERT_TRUE(FlashesEnded(kClock, step)) << "step " << step;
    }
    // The window takes the keypad's words in order: once a later step has
    // flashed, every earlier one has.
    scenario_.Knob(false, 1);
    ASSERT_TRUE(FlashesEnded(kAnti, 1));
    const std::vector<Flash> flashes = Flashes(kClock);
    EXPECT_EQ(flashes.size(), 5u);
    // Each screen is seen at the instrument time it was drawn; a busy host
    // can only make a flash longer.
    for (const Flash &flash : flashes)
        EXPECT_GE(flash.end_us - flash.start_us, 99000u) << "each flash lasts 100 ms";
    EXPECT_TRUE(ShowsKey(kClock, false));
    EXPECT_TRUE(KeyLook(kKeySpots[17], false)) << "the Knob picture is left alone";
}

TEST_F(KnobFlashes, FiveQuickStepsFlashOneAfterAnother)
{
    scenario_.Knob(true, 5);
    scenario_.Knob(false, 1);
    ASSERT_TRUE(FlashesEnded(kAnti, 1));
    const std::vector<Flash> flashes = Flashes(kClock);
    ASSERT_FALSE(flashes.empty());
    ASSERT_NE(flashes.back().end_us, 0u);
    // Back to back the window thread flashes the steps in turn: half a
    // second of flashing, more than four flashes of 100 ms.
    EXPECT_GE(flashes.back().end_us - flashes.front().start_us, 450000u);
    EXPECT_LE(flashes.front().start_us, Flashes(kAnti).front().start_us);
    EXPECT_TRUE(ShowsKey(kClock, false));
}

TEST_F(KnobFlashes, AnAnticlockwiseStepFlashesTheAntiPicture)
{
    scenario_.Knob(false, 1);
    ASSERT_TRUE(FlashesEnded(kAnti, 1));
    scenario_.Knob(true, 1);
    ASSERT_TRUE(FlashesEnded(kClock, 1));
    EXPECT_EQ(Flashes(kAnti).size(), 1u);
    EXPECT_TRUE(ShowsKey(kAnti, false));
}

} // namespace
