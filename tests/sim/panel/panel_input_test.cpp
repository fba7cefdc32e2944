// The window's mouse, keyboard and wheel as the instrument's touch panel,
// keypad and knob: the records that reach the devices.
#include "sim/panel/panel_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace simpanel
{
namespace
{

// Everything waiting in a device's pipe, as records of `Record`.
template <typename Record> std::vector<Record> Take(int fd)
{
    // Without O_NONBLOCK the read that finds the pipe empty would wait for ever instead of ending
    // the loop. The other flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::vector<Record> records;
    Record record;
    while (read(fd, &record, sizeof(record)) == static_cast<ssize_t>(sizeof(record)))
        records.push_back(record);
    return records;
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event event = {};
    event.type = type;
    // Motion and button data are different members of the SDL_Event union, so the type decides
    // which one is filled in.
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0)
{
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.repeat = repeat;
    return event;
}

// The positions of a touch stream's frames, and its BTN_TOUCH values.
void Decode(const std::vector<input_event> &records, std::vector<std::pair<int, int>> &positions,
            std::vector<int> &touches)
{
    // X comes before Y within a frame, so a position is complete when Y arrives. A Y without any X
    // before it would show up as -1.
    int x = -1;
    for (const input_event &record : records) {
        if (record.type == EV_ABS && record.code == ABS_MT_POSITION_X)
            x = record.value;
        if (record.type == EV_ABS && record.code == ABS_MT_POSITION_Y)
            positions.emplace_back(x, record.value);
        if (record.type == EV_KEY && record.code == BTN_TOUCH)
            touches.push_back(record.value);
    }
}

TEST(PanelInput, MouseIsAFingerOnThePanelAtItsOwnPixels)
{
    FrontPanel panel;
    // The window is shown at twice the panel's size, and the mouse acts as the touch panel.
    PanelInput input(panel, 2, true);
    EXPECT_TRUE(input.Handle(Mouse(SDL_MOUSEMOTION, 50, 50))) << "no finger yet: nothing";
    // Window pixels are halved with the remainder dropped: (201, 401) is panel pixel (100, 200).
    input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 201, 401));
    // Only the left button is a finger; this press must add neither a touch nor a position.
    input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT));
    input.Handle(Mouse(SDL_MOUSEMOTION, 600, 420));
    // Halved, x would be 2500 and y negative, so both are held to the panel's edges, giving (799,
    // 0).
    input.Handle(Mouse(SDL_MOUSEMOTION, 5000, -7)); // dragged off the window
    input.Handle(Mouse(SDL_MOUSEBUTTONUP, 5000, -7));
    // The finger is already up, so a second release must not add another BTN_TOUCH 0.
    input.Handle(Mouse(SDL_MOUSEBUTTONUP, 0, 0));

    std::vector<std::pair<int, int>> positions;
    std::vector<int> touches;
    Decode(Take<input_event>(panel.Handover().touch), positions, touches);
    const std::vector<std::pair<int, int>> expected = {{100, 200}, {300, 210}, {799, 0}};
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(touches, (std::vector<int>{1, 0}));
}

TEST(PanelInput, MappedTouchDeviceLeavesTheMouseIdle)
{
    FrontPanel panel;
    // With the last argument false, the mouse produces no touch records.
    PanelInput input(panel, 1, false);
    input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    input.Handle(Mouse(SDL_MOUSEBUTTONUP, 10, 10));
    EXPECT_TRUE(Take<input_event>(panel.Handover().touch).empty());
}

TEST(PanelInput, KeyboardIsTheKeypadAndTheWheelTheKnob)
{
    FrontPanel panel;
    PanelInput input(panel, 1, true);
    // Pairs each PC key with the keypad code it must produce. Return and the numeric pad's Enter
    // share code 13.
    const struct {
        SDL_Keycode key;
        uint32_t code;
    } keys[] = {{SDLK_F1, 2},    {SDLK_F5, 6},      {SDLK_ESCAPE, 7},    {SDLK_UP, 11},
                {SDLK_LEFT, 12}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_RIGHT, 14},
                {SDLK_DOWN, 15}, {SDLK_m, 1},       {SDLK_f, 8},         {SDLK_s, 9},
                {SDLK_u, 10},    {SDLK_r, 16},      {SDLK_k, 17},        {SDLK_a, 18}};
    std::vector<uint32_t> expected;
    for (const auto &key : keys) {
        input.Handle(Key(SDL_KEYDOWN, key.key));
        input.Handle(Key(SDL_KEYDOWN, key.key, 1)); // the PC's auto-repeat
        input.Handle(Key(SDL_KEYUP, key.key));
        // A press carries the code in its low byte, and a release also has bit 8 set: F1 gives
        // 0x00010002, then 0x00010102. The repeated key-down must leave no record.
        expected.push_back(0x00010000u | key.code);
        expected.push_back(0x00010100u | key.code);
    }
    // A key without a place on the keypad adds nothing to the stream.
    input.Handle(Key(SDL_KEYDOWN, SDLK_x));
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    input.Handle(wheel);
    wheel.wheel.y = -1;
    input.Handle(wheel);
    // The wheel sends one record per notch, so the turn by 2 gives two. Bit 24 marks the opposite
    // direction.
    expected.insert(expected.end(), {0x00000001u, 0x00000001u, 0x01000001u});
    // Keys and knob share one pipe, so the comparison also checks the order of their records.
    EXPECT_EQ(Take<uint32_t>(panel.Handover().keypad), expected);
}

TEST(PanelInput, ClosingTheWindowEndsIt)
{
    FrontPanel panel;
    PanelInput input(panel, 1, true);
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Handle() returns false to end the run. The window's close event has to be enough by itself,
    // without a quit event after it.
    EXPECT_FALSE(input.Handle(close));
    close.type = SDL_QUIT;
    EXPECT_FALSE(input.Handle(close));
}

} // namespace
} // namespace simpanel
