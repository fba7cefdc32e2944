/*
 * Draws the unit's serial and the verdict or card state over the status bar, and takes them off
 * again without a window repainting. StatusAreaAfterPaint saves the fresh pixels of the bar and
 * draws on top; StatusAreaRefresh puts those pixels back and draws the new texts. Both work out
 * the texts from CurrentRecordStatus before taking the drawing lock and then the area's mutex, so
 * the recorder's mutex is never waited for under these two. The pixels, the fonts and the drawn
 * flag live in one Area.
 */
#include "app/records/status_area.h"

#include "gui/drawing_lock.h"
#include "gui/font.h"
#include "gui/framebuffer.h"
#include "gui/guichar.h"
#include "gui/label.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

constexpr const char *kFontFile = "/app/fct/font/unicode.fnt";
constexpr unsigned int kGlyphWidth = 8;
constexpr unsigned int kTextY = 7;
constexpr unsigned int kUnitColour = 0x00FFFFFF;
constexpr unsigned int kPassColour = 0x0000E000;
constexpr unsigned int kFailColour = 0xF8A800;
constexpr unsigned int kNoBackground = 0xFFFFFFFF;
// The unit's text is cut to this, so the verdict stays inside the area.
constexpr size_t kLongestUnitText = kStatusAreaWidth / kGlyphWidth - 6;

struct Area {
    std::mutex mutex; // guards the saved pixels; taken inside the drawing lock
    std::vector<unsigned char> background;
    // The row size at the time of saving; RestoreBackground compares it with the present one.
    unsigned int uiRowBytes = 0;
    bool bDrawn = false; // the area holds a text over its background
    GUIFONT *pUnitFont = nullptr;
    GUIFONT *pPassFont = nullptr;
    GUIFONT *pFailFont = nullptr;
};

Area &TheArea()
{
    static Area area;
    return area;
}

// Rows follow each other without padding. On a screen 800 pixels wide with 4 bytes a pixel, row 1
// of the area starts at (800 + 44) * 4 = 3376 bytes.
unsigned char *AreaRow(GUIFBMAP *pFb, unsigned int y, unsigned int uiBytes)
{
    return static_cast<unsigned char *>(pFb->pMapBuff) +
           (static_cast<size_t>(kStatusAreaY + y) * pFb->uiHorRes + kStatusAreaX) * uiBytes;
}

bool Usable(GUIFBMAP *pFb)
{
    // Both the copy out and the copy back go through this test, as they do not clip: the pixels
    // must be whole bytes and the entire area must lie on the screen.
    return pFb != nullptr && pFb->pMapBuff != nullptr && pFb->uiPixelBits % 8 == 0 &&
           pFb->uiHorRes >= kStatusAreaX + kStatusAreaWidth &&
           pFb->uiVerRes >= kStatusAreaY + kStatusAreaHeight;
}

// Caller holds the drawing lock and the area's mutex.
void SaveBackground(Area &area)
{
    GUIFBMAP *pFb = GetCurrFbmap();
    if (!Usable(pFb))
        return;
    const unsigned int uiBytes = pFb->uiPixelBits / 8;
    area.uiRowBytes = kStatusAreaWidth * uiBytes;
    // At 32 bits a pixel this is 1024 bytes a row and 30720 in all.
    area.background.resize(static_cast<size_t>(area.uiRowBytes) * kStatusAreaHeight);
    for (unsigned int y = 0; y < kStatusAreaHeight; y++)
        memcpy(&area.background[static_cast<size_t>(y) * area.uiRowBytes], AreaRow(pFb, y, uiBytes),
               area.uiRowBytes);
}

// Caller holds the drawing lock and the area's mutex.
void RestoreBackground(Area &area)
{
    GUIFBMAP *pFb = GetCurrFbmap();
    // Nothing is copied when nothing was saved, or when the pixel size has changed since and the
    // saved bytes would no longer fit the rows.
    if (!Usable(pFb) || area.background.empty() ||
        area.uiRowBytes != kStatusAreaWidth * pFb->uiPixelBits / 8)
        return;
    for (unsigned int y = 0; y < kStatusAreaHeight; y++)
        memcpy(AreaRow(pFb, y, pFb->uiPixelBits / 8),
               &area.background[static_cast<size_t>(y) * area.uiRowBytes], area.uiRowBytes);
}

void DrawText(const std::string &strText, unsigned int uiX, GUIFONT *pFont)
{
    if (strText.empty() || pFont == nullptr)
        return;
    GUICHAR *pText = TransString(strText.c_str());
    const unsigned int uiWidth = static_cast<unsigned int>(strText.size()) * kGlyphWidth;
    GUILABEL *pLabel = CreateLabel(uiX, kTextY, uiWidth, 16, pText);
    if (pLabel != nullptr) {
        SetLabelFont(pFont, pLabel);
        DisplayLabel(pLabel);
        DestroyLabel(&pLabel);
    }
    // Freed here even when no label could be made from it, and otherwise after the label is
    // destroyed.
    free(pText);
}

// Caller holds the drawing lock and the area's mutex.
void Draw(Area &area, const StatusAreaTexts &Texts)
{
    // The font has no background colour of its own, so old glyphs would show through the new ones
    // unless the bar's pixels came back first.
    if (area.bDrawn)
        RestoreBackground(area);
    area.bDrawn = !Texts.unit.empty() || !Texts.verdict.empty();
    // With both texts empty, putting the background back was all there was to do.
    if (!area.bDrawn)
        return;
    // The three fonts are made together at the first text and kept; the unit's font stands for all
    // of them in this test.
    if (area.pUnitFont == nullptr) {
        area.pUnitFont = CreateFont(kFontFile, 16, 16, kUnitColour, kNoBackground);
        area.pPassFont = CreateFont(kFontFile, 16, 16, kPassColour, kNoBackground);
        area.pFailFont = CreateFont(kFontFile, 16, 16, kFailColour, kNoBackground);
    }
    DrawText(Texts.unit, kStatusAreaX, area.pUnitFont);
    // One empty place separates the texts: an 8 character serial puts the verdict at 44 + 9 * 8 =
    // 116. Without a unit it starts at 52.
    const unsigned int uiVerdictX =
        kStatusAreaX + static_cast<unsigned int>(Texts.unit.size() + 1) * kGlyphWidth;
    // Everything but "PASS" takes the other colour, so "----" and the card texts do too.
    DrawText(Texts.verdict, uiVerdictX, Texts.verdict == "PASS" ? area.pPassFont : area.pFailFont);
}

std::string CardText(const RecordStatus &Status)
{
    const char *strCard = "";
    switch (Status.card) {
    case CardState::Ok:
        strCard = "CARD";
        break;
    case CardState::Absent:
        strCard = "NO CARD";
        break;
    case CardState::ReadOnly:
        strCard = "CARD RO";
        break;
    case CardState::Full:
        strCard = "CARD FULL";
        break;
    case CardState::Failing:
        strCard = "CARD ERR";
        break;
    }
    // Waiting lines are shown even with a good card, as "CARD:KEPT". A good card with nothing
    // waiting gives no text, which leaves the place to the verdict.
    if (Status.pending)
        return std::string(strCard) + ":KEPT";
    return Status.card == CardState::Ok ? std::string() : std::string(strCard);
}

} // namespace

StatusAreaTexts StatusAreaTextsOf(const RecordStatus &Status)
{
    StatusAreaTexts Texts;
    Texts.unit = Status.serial;
    if (Texts.unit.size() > kLongestUnitText)
        Texts.unit = "~" + Texts.unit.substr(Texts.unit.size() - kLongestUnitText + 1);
    const std::string strCard = CardText(Status);
    // Without a unit there is nothing to give a verdict beside.
    Texts.verdict = !strCard.empty() ? strCard : Status.serial.empty() ? "" : Status.verdict;
    return Texts;
}

void StatusAreaAfterPaint(GUIWINDOW *)
{
    const StatusAreaTexts Texts = StatusAreaTextsOf(CurrentRecordStatus());
    GUIDrawingLock lock;
    Area &area = TheArea();
    std::lock_guard<std::mutex> guard(area.mutex);
    SaveBackground(area);
    // The paint has already wiped the old texts and the saved pixels are what the screen shows, so
    // Draw has nothing to put back.
    area.bDrawn = false;
    Draw(area, Texts);
}

void StatusAreaRefresh()
{
    const StatusAreaTexts Texts = StatusAreaTextsOf(CurrentRecordStatus());
    GUIDrawingLock lock;
    Area &area = TheArea();
    std::lock_guard<std::mutex> guard(area.mutex);
    if (area.background.empty())
        return; // no window painted yet
    Draw(area, Texts);
}
