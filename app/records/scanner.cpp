/*
 * Finds the scanner's device node and decodes its key events into text. FindScannerDevice takes a
 * named device as it is, or walks the handler lines of the kernel's list and lets KeyboardEvent
 * pick the event name. ScannerDecoder::Feed then expects the events one at a time in the order
 * they were read. It keeps the text, the shift state and a drop flag between calls, so one text
 * may be spread over several reads; it comes out at Enter.
 */
#include "app/records/scanner.h"

#include "app/records/record_file.h"
#include "platform/platform.h"

#include <linux/input.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

constexpr size_t kLongestText = 64;

// The character of a key without and with shift; 0: none.
struct KeyChar {
    uint16_t code;
    char plain, shifted;
};

constexpr KeyChar kKeyChars[] = {
    {KEY_1, '1', 0},         {KEY_2, '2', 0},       {KEY_3, '3', 0},       {KEY_4, '4', 0},
    {KEY_5, '5', 0},         {KEY_6, '6', 0},       {KEY_7, '7', 0},       {KEY_8, '8', 0},
    {KEY_9, '9', 0},         {KEY_0, '0', 0},       {KEY_MINUS, '-', '_'}, {KEY_DOT, '.', 0},
    {KEY_KPMINUS, '-', '-'}, {KEY_KPDOT, '.', '.'}, {KEY_KP0, '0', '0'},   {KEY_KP1, '1', '1'},
    {KEY_KP2, '2', '2'},     {KEY_KP3, '3', '3'},   {KEY_KP4, '4', '4'},   {KEY_KP5, '5', '5'},
    {KEY_KP6, '6', '6'},     {KEY_KP7, '7', '7'},   {KEY_KP8, '8', '8'},   {KEY_KP9, '9', '9'},
    {KEY_Q, 'q', 'Q'},       {KEY_W, 'w', 'W'},     {KEY_E, 'e', 'E'},     {KEY_R, 'r', 'R'},
    {KEY_T, 't', 'T'},       {KEY_Y, 'y', 'Y'},     {KEY_U, 'u', 'U'},     {KEY_I, 'i', 'I'},
    {KEY_O, 'o', 'O'},       {KEY_P, 'p', 'P'},     {KEY_A, 'a', 'A'},     {KEY_S, 's', 'S'},
    {KEY_D, 'd', 'D'},       {KEY_F, 'f', 'F'},     {KEY_G, 'g', 'G'},     {KEY_H, 'h', 'H'},
    {KEY_J, 'j', 'J'},       {KEY_K, 'k', 'K'},     {KEY_L, 'l', 'L'},     {KEY_Z, 'z', 'Z'},
    {KEY_X, 'x', 'X'},       {KEY_C, 'c', 'C'},     {KEY_V, 'v', 'V'},     {KEY_B, 'b', 'B'},
    {KEY_N, 'n', 'N'},       {KEY_M, 'm', 'M'},
};

// "eventN" among the handlers of a block that has "kbd" among them.
std::string KeyboardEvent(const std::string &handlers)
{
    // The answer waits for the last word, as "kbd" may stand before or after the event: "sysrq kbd
    // event3" gives "event3", while "mouse0 event4" gives an empty string.
    bool keyboard = false;
    std::string event;
    size_t at = 0;
    while (at < handlers.size()) {
        const size_t end = handlers.find_first_of(" \n", at);
        const std::string word = handlers.substr(at, end == std::string::npos ? end : end - at);
        keyboard = keyboard || word == "kbd";
        // At least one digit and nothing else must follow, so "event" and "event3x" are not taken.
        if (word.rfind("event", 0) == 0 && word.size() > 5 &&
            word.find_first_not_of("0123456789", 5) == std::string::npos)
            event = word;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return keyboard ? event : std::string();
}

} // namespace

std::string FindScannerDevice(const std::string &setting)
{
    if (setting != "auto")
        return setting;
    std::string list;
    ReadTextFile(kInputDeviceList, list);
    size_t at = 0;
    while ((at = list.find("H: Handlers=", at)) != std::string::npos) {
        // Moving past the match lets the search go on with the next block when this one has no
        // keyboard.
        at += strlen("H: Handlers=");
        const size_t end = list.find('\n', at);
        const std::string event = KeyboardEvent(list.substr(at, end - at));
        if (event.empty())
            continue;
        const std::string flat = "/dev/" + event;
        return plat_access(flat.c_str(), F_OK) == 0 ? flat : "/dev/input/" + event;
    }
    return std::string();
}

std::optional<std::string> ScannerDecoder::Feed(uint16_t type, uint16_t code, int32_t value)
{
    if (type != EV_KEY)
        return std::nullopt;
    if (code == KEY_LEFTSHIFT || code == KEY_RIGHTSHIFT) {
        // Any value but 0 counts as held, so a repeat event of the shift key does not release it.
        shift_ = value != 0;
        return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    // Enter clears both the text and the flag, so a dropped text does not spoil the one after it.
    // Enter alone gives an empty text, which ValidSerial refuses.
    if (code == KEY_ENTER || code == KEY_KPENTER) {
        std::optional<std::string> done;
        if (!overflow_)
            done = text_;
        text_.clear();
        overflow_ = false;
        return done;
    }
    for (const KeyChar &key : kKeyChars) {
        if (key.code != code)
            continue;
        const char c = shift_ && key.shifted != 0 ? key.shifted : key.plain;
        // The 65th character sets the flag instead of growing the text. The whole text is then
        // dropped at Enter, as a cut one could pass for another serial.
        if (text_.size() >= kLongestText)
            overflow_ = true;
        else
            text_.push_back(c);
        return std::nullopt;
    }
    // A key no serial has: the text can no longer be a serial.
    overflow_ = true;
    return std::nullopt;
}
