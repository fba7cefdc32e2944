/*
 * Turns a scanned text into the key presses and releases of a keyboard and sends them down the
 * device's pipe in one go, ended by Enter. Each character is looked up first, and the records are
 * collected before anything is sent, so a text is typed whole or not at all. A separate function
 * writes the device list in which the application can find the scanner.
 */
#include "sim/input/barcode_scanner.h"

#include "platform/sim/sim_platform.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

namespace siminput
{
namespace
{

// The key of a character and whether it needs shift; code 0: none.
std::pair<uint16_t, bool> KeyOf(char c)
{
    static const char *const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Linux numbers the keys of a row consecutively, so the first key plus the position gives the
    // code: 'e' is KEY_Q + 2. The digit row ends in '0' because KEY_0 follows KEY_9.
    static const uint16_t kFirst[] = {KEY_1, KEY_Q, KEY_A, KEY_Z};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < 4; row++)
        for (int i = 0; kRows[row][i] != '\0'; i++)
            if (kRows[row][i] == lower)
                return {static_cast<uint16_t>(kFirst[row] + i),
                        std::isupper(static_cast<unsigned char>(c)) != 0};
    switch (c) {
    case '-':
        return {KEY_MINUS, false};
    case '_':
        return {KEY_MINUS, true};
    case '.':
        return {KEY_DOT, false};
    case ' ':
        return {KEY_SPACE, false};
    default:
        return {0, false};
    }
}

} // namespace

bool BarcodeScanner::Type(const std::string &text)
{
    std::vector<input_event> records;
    // Each key change gets its own SYN_REPORT, so a reader sees it as a complete event.
    auto key = [&records](uint16_t code, int32_t value) {
        records.push_back(TouchPanel::Record(EV_KEY, code, value));
        records.push_back(TouchPanel::Record(EV_SYN, SYN_REPORT, 0));
    };
    for (char c : text) {
        const auto [code, shift] = KeyOf(c);
        // Returning here drops the records gathered so far; nothing has reached the pipe yet.
        if (code == 0)
            return false;
        // Shift is pressed before the key and let go after it, for each such character separately.
        if (shift)
            key(KEY_LEFTSHIFT, 1);
        key(code, 1);
        key(code, 0);
        if (shift)
            key(KEY_LEFTSHIFT, 0);
    }
    key(KEY_ENTER, 1);
    key(KEY_ENTER, 0);
    Send(records.data(), records.size() * sizeof(input_event));
    return true;
}

void WriteInputDeviceList(bool with_scanner)
{
    const std::string path = simplat::host_path("/proc/bus/input/devices");
    // The directory may not exist yet below the instrument root, and opening the stream would not
    // create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream list(path, std::ios::trunc);
    list << "I: Bus=0019 Vendor=0000 Product=0000 Version=0000\n"
            "N: Name=\"touchscreen\"\n"
            "H: Handlers=event2\n"
            "B: EV=b\n\n";
    if (with_scanner)
        list << "I: Bus=0003 Vendor=0c2e Product=0200 Version=0110\n"
                "N: Name=\"Barcode Scanner\"\n"
                "H: Handlers=sysrq kbd event3\n"
                "B: EV=120013\n\n";
}

} // namespace siminput
