/*
 * Draws a keypad straight onto the screen and collects a serial from touches. SerialKeypadTouch is
 * the way in: while the keypad is closed it watches the corner mark, and while it is open it maps
 * each release to a key and lets Press act on it. Open saves the pixels under the panel and Close
 * puts them back, so no window has to repaint. The state is one Keypad behind a mutex, which is
 * taken before the drawing lock; code that holds the drawing lock must therefore not wait for that
 * mutex, as SerialKeypadOpen does.
 */
#include "app/records/serial_keypad.h"

#include "app/records/unit_records.h"
#include "gui/draw.h"
#include "gui/drawing_lock.h"
#include "gui/event.h"
#include "gui/font.h"
#include "gui/framebuffer.h"
#include "gui/guichar.h"
#include "gui/label.h"
#include "gui/pen.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

constexpr unsigned int kMarkWidth = 40, kMarkHeight = 30;
// The panel covers x 150 to 689 and y 80 to 379, and CopyPanel does not clip, so the screen must
// be at least 690 by 380 pixels.
constexpr unsigned int kPanelX = 150, kPanelY = 80, kPanelWidth = 540, kPanelHeight = 300;
// Ten columns end at x 676 and the five rows that 43 keys need end at y 356, both inside the
// panel. More keys or larger steps must be checked against it.
constexpr unsigned int kKeysX = 160, kKeysY = 140, kKeyWidth = 48, kKeyHeight = 40, kKeyStep = 52,
                       kRowStep = 44, kColumns = 10;
constexpr unsigned int kPanelColour = 0x00202830;
constexpr unsigned int kKeyColour = 0x00305078;
constexpr unsigned int kTextColour = 0x00FFFFFF;
// The same limit as in ValidSerial; the two must change together.
constexpr size_t kLongestSerial = 32;

// The order sets the places on the panel, ten to a row. Press compares the labels, so a renamed
// command key needs its new name there too.
const char *const kKeys[] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",   "A",   "B",   "C",  "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",   "P",   "Q",   "R",  "S", "T",
    "U", "V", "W", "X", "Y", "Z", "-", ".", "_", "DEL", "CLR", "ESC", "OK",
};
constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

struct Keypad {
    std::mutex mutex;
    bool bOpen = false;
    std::string text;
    std::vector<unsigned char> saved;
    GUIFONT *pFont = nullptr;
};

Keypad &TheKeypad()
{
    static Keypad keypad;
    return keypad;
}

unsigned int KeyX(int i)
{
    // Key 42, "OK", is in column 2 of row 4: x = 160 + 2 * 52 = 264 and y = 140 + 4 * 44 = 316.
    return kKeysX + static_cast<unsigned int>(i % kColumns) * kKeyStep;
}
unsigned int KeyY(int i)
{
    return kKeysY + static_cast<unsigned int>(i / kColumns) * kRowStep;
}

int KeyAt(unsigned int x, unsigned int y)
{
    // The keys are 4 pixels apart, and a touch in a gap hits none of them.
    for (int i = 0; i < kKeyCount; i++)
        if (x >= KeyX(i) && x < KeyX(i) + kKeyWidth && y >= KeyY(i) && y < KeyY(i) + kKeyHeight)
            return i;
    return -1;
}

// Copies the panel's pixels out of the screen or back; caller holds the
// drawing lock.
void CopyPanel(Keypad &keypad, bool bBack)
{
    GUIFBMAP *pFb = GetCurrFbmap();
    if (pFb == nullptr || pFb->pMapBuff == nullptr || pFb->uiPixelBits % 8 != 0)
        return;
    const size_t bytes = pFb->uiPixelBits / 8;
    const size_t row = kPanelWidth * bytes;
    // With 32-bit pixels a row is 540 * 4 = 2160 bytes. On the way back the size is unchanged, so
    // resize leaves the saved pixels as they are.
    keypad.saved.resize(row * kPanelHeight);
    for (unsigned int y = 0; y < kPanelHeight; y++) {
        unsigned char *pScreen =
            static_cast<unsigned char *>(pFb->pMapBuff) +
            ((kPanelY + y) * static_cast<size_t>(pFb->uiHorRes) + kPanelX) * bytes;
        unsigned char *pSaved = &keypad.saved[y * row];
        if (bBack)
            memcpy(pScreen, pSaved, row);
        else
            memcpy(pSaved, pScreen, row);
    }
}

void Fill(unsigned int x, unsigned int y, unsigned int w, unsigned int h, unsigned int uiColour)
{
    GUIPEN *pPen = GetCurrPen();
    if (pPen == nullptr)
        return;
    // The current pen is shared with other drawing, so its colour is put back afterwards.
    const unsigned int uiWas = pPen->uiPenColor;
    pPen->uiPenColor = uiColour;
    // DrawBlock is given the last pixel of each side, hence the - 1.
    DrawBlock(x, y, x + w - 1, y + h - 1);
    pPen->uiPenColor = uiWas;
}

void Text(Keypad &keypad, const std::string &strText, unsigned int x, unsigned int y)
{
    // Made at the first text and kept. While it cannot be made, each text tries again and draws
    // nothing.
    if (keypad.pFont == nullptr)
        keypad.pFont = CreateFont("/app/fct/font/unicode.fnt", 16, 16, kTextColour, 0xFFFFFFFF);
    GUICHAR *pText = TransString(strText.c_str());
    GUILABEL *pLabel =
        CreateLabel(x, y, static_cast<unsigned int>(strText.size()) * 8 + 8, 16, pText);
    if (pLabel != nullptr && keypad.pFont != nullptr) {
        SetLabelFont(keypad.pFont, pLabel);
        DisplayLabel(pLabel);
    }
    DestroyLabel(&pLabel);
    free(pText);
}

// Caller holds the drawing lock.
void DrawTextLine(Keypad &keypad, const std::string &strNote)
{
    // Wipes the old serial and note first, as the new text may be shorter. The strip ends at y
    // 129, above the keys.
    Fill(kPanelX + 10, kPanelY + 10, kPanelWidth - 20, 40, kPanelColour);
    Text(keypad, "Serial: " + keypad.text + "_", kPanelX + 10, kPanelY + 14);
    if (!strNote.empty())
        Text(keypad, strNote, kPanelX + 10, kPanelY + 32);
}

void Open(Keypad &keypad)
{
    GUIDrawingLock lock;
    // Must come before the first Fill, or the panel itself would be saved as the screen beneath.
    CopyPanel(keypad, false);
    keypad.bOpen = true;
    keypad.text.clear();
    Fill(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelColour);
    for (int i = 0; i < kKeyCount; i++) {
        Fill(KeyX(i), KeyY(i), kKeyWidth, kKeyHeight, kKeyColour);
        const std::string strKey = kKeys[i];
        // Centres the label at 8 pixels a character: "DEL" is 24 wide, so it starts (48 - 24) / 2
        // = 12 pixels into the key.
        Text(keypad, strKey,
             KeyX(i) + (kKeyWidth - 8 * static_cast<unsigned int>(strKey.size())) / 2,
             KeyY(i) + 12);
    }
    DrawTextLine(keypad, "");
}

void Close(Keypad &keypad)
{
    GUIDrawingLock lock;
    CopyPanel(keypad, true);
    // The text is left alone, as Press still returns it after closing; Open clears it.
    keypad.bOpen = false;
}

// A key released; the serial to take when OK closed the keypad with one.
std::string Press(Keypad &keypad, int iKey)
{
    const std::string strKey = kKeys[iKey];
    if (strKey == "ESC") {
        Close(keypad);
        return std::string();
    }
    if (strKey == "OK") {
        if (ValidSerial(keypad.text)) {
            Close(keypad);
            return keypad.text;
        }
        // The keypad stays open with its text, so the serial can be corrected. The next character,
        // DEL or CLR redraws the line without the note.
        GUIDrawingLock lock;
        DrawTextLine(keypad, "not a serial");
        return std::string();
    }
    if (strKey == "DEL") {
        if (!keypad.text.empty())
            keypad.text.pop_back();
    } else if (strKey == "CLR") {
        keypad.text.clear();
    } else if (keypad.text.size() < kLongestSerial) {
        keypad.text += strKey;
    }
    GUIDrawingLock lock;
    DrawTextLine(keypad, "");
    return std::string();
}

} // namespace

bool SerialKeypadTouch(unsigned int uiEventCode, unsigned int x, unsigned int y)
{
    Keypad &keypad = TheKeypad();
    std::string strSerial;
    {
        std::lock_guard<std::mutex> guard(keypad.mutex);
        const bool bUp = uiEventCode == GUIEVENT_TOUCH_UP;
        if (!keypad.bOpen) {
            if (x >= kMarkWidth || y >= kMarkHeight)
                return false;
            // Presses and moves on the mark are taken too but do nothing, so that one tap opens
            // the keypad once, at its release.
            if (bUp)
                Open(keypad);
            return true;
        }
        const int iKey = bUp ? KeyAt(x, y) : -1;
        if (iKey >= 0)
            strSerial = Press(keypad, iKey);
    }
    // Done after the mutex is released: recording a unit calls the status listener, and one that
    // asked SerialKeypadOpen would otherwise wait for the mutex its own thread holds.
    if (!strSerial.empty())
        RecordUnitScanned(strSerial);
    return true;
}

bool SerialKeypadOpen()
{
    Keypad &keypad = TheKeypad();
    std::lock_guard<std::mutex> guard(keypad.mutex);
    return keypad.bOpen;
}
