// Instruction counts of the drawing layer's hot paths, for
// bench/instructions.sh to read under callgrind: every blit of a
// full-screen image at every screen depth, the fills, memcpy of the same
// screen bytes, a full-screen picture from its BMP file (the first display,
// which decodes and converts it, and the next), and the main menu's chrome
// painted from the supplied files. Run on its own it draws the same and
// prints nothing.
#include "bench/instruction_section.h"
#include "gui/brush.h"
#include "gui/colour.h"
#include "gui/draw.h"
#include "gui/font.h"
#include "gui/image.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/picture.h"
#include "platform/sim/sim_platform.h"
#include "sim/instrument/supplied_files.h"
#include "tests/gui/draw/main_menu_chrome.h"
#include "tests/gui/draw/memory_screen.h"
#include "tools/bitmaps/bmp_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr unsigned int kWidth = 800;
constexpr unsigned int kHeight = 480;
constexpr unsigned long kPixels = 1UL * kWidth * kHeight;

// The resources every drawing operation asks for.
struct Resources {
    GUIPALETTE *pPalette = CreatePalette(256);
    GUIPEN *pPen = CreatePen(1, 1, 0x3C3028);
    GUIBRUSH *pBrush = CreateBrush(1);
    Resources()
    {
        if (pPalette == nullptr || pPen == nullptr || pBrush == nullptr) {
            fprintf(stderr, "draw_instructions: no drawing resources\n");
            exit(1);
        }
        for (int i = 0; i < 256; i++) {
            pPalette->pRedValue[i] = static_cast<unsigned char>(i);
            pPalette->pGreenValue[i] = static_cast<unsigned char>(255 - i);
            pPalette->pBlueValue[i] = static_cast<unsigned char>(i * 7);
        }
        SetCurrPalette(pPalette);
        SetCurrPen(pPen);
        SetCurrBrush(pBrush);
    }
    ~Resources()
    {
        DestroyBrush(&pBrush);
        DestroyPen(&pPen);
        DestroyPalette(&pPalette);
    }
};

// A full-screen image of random data (random bits make a 1-bit image take
// both colours everywhere).
GUIIMAGE *FullScreenImage(unsigned int uiDepth, GUIPALETTE *pPalette)
{
    GUIIMAGE *pImage = CreateImage(kWidth, kHeight, uiDepth);
    if (pImage == nullptr) {
        fprintf(stderr, "draw_instructions: no memory for a %u-bit image\n", uiDepth);
        exit(1);
    }
    std::mt19937 random(uiDepth);
    const size_t bytes = static_cast<size_t>(ImageRowBytes(pImage)) * kHeight;
    for (size_t i = 0; i < bytes; i++)
        pImage->pImgData[i] = static_cast<unsigned char>(random());
    SetImagePalette(pPalette, pImage);
    return pImage;
}

// The floor every figure is held against: copying the bytes it writes.
void CountMemcpy(unsigned long pixels, unsigned long bytes)
{
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
    InstructionSection section("memcpy", pixels, bytes);
    memcpy(to.data(), from.data(), bytes);
}

void CountBlits(unsigned int uiScreenBits, GUIPALETTE *pPalette)
{
    MemoryScreen screen(kWidth, kHeight, uiScreenBits);
    screen.MakeCurrent();
    const unsigned long bytes = screen.memory().size();
    const std::string onto = " -> " + std::to_string(uiScreenBits);
    struct Case {
        const char *what;
        unsigned int uiDepth;
        COLOR uiBgColor;
    };
    static constexpr Case kCases[] = {
        {"blit 24", 24, GUI_NO_COLOR},
        {"blit 8", 8, GUI_NO_COLOR},
        {"blit 1 opaque", 1, 0x102030},
        {"blit 1 transparent", 1, GUI_NO_COLOR},
    };
    for (const Case &c : kCases) {
        GUIIMAGE *pImage = FullScreenImage(c.uiDepth, pPalette);
        SetImageColor(0xF0E0D0, c.uiBgColor, pImage);
        {
            InstructionSection section(c.what + onto, kPixels, bytes);
            DisplayImage(pImage);
        }
        DestroyImage(&pImage);
    }
}

void CountFills(unsigned int uiScreenBits)
{
    MemoryScreen screen(kWidth, kHeight, uiScreenBits);
    screen.MakeCurrent();
    const unsigned long bytes = screen.memory().size();
    const std::string at = " at " + std::to_string(uiScreenBits);
    {
        InstructionSection section("DrawBlock full screen" + at, kPixels, bytes);
        DrawBlock(0, 0, kWidth - 1, kHeight - 1);
    }
    {
        InstructionSection section("DrawLine full row" + at, kWidth, kWidth * uiScreenBits / 8);
        DrawLine(0, 7, kWidth - 1, 7);
    }
}

// A full-screen picture of every depth a BMP file has, shown twice on the
// 16-bit screen: first from its file, then again.
void CountPictures()
{
    MemoryScreen screen(kWidth, kHeight, 16);
    screen.MakeCurrent();
    const unsigned long bytes = screen.memory().size();
    for (unsigned int uiDepth : {24u, 8u, 1u}) {
        BmpPicture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.depth = uiDepth;
        std::mt19937 random(uiDepth);
        picture.pixels.resize(kPixels * (uiDepth == 24 ? 3 : 1));
        for (uint8_t &value : picture.pixels)
            value = static_cast<uint8_t>(uiDepth == 1 ? random() & 1 : random());
        if (uiDepth != 24)
            picture.palette.assign(uiDepth == 8 ? 256 : 2, 0);
        for (size_t i = 0; i < picture.palette.size(); i++)
            picture.palette[i] = static_cast<uint32_t>(random()) & 0xFFFFFF;
        const std::string path = "/picture" + std::to_string(uiDepth) + ".bmp";
        std::string error;
        if (!WriteBmpFile(picture, simplat::host_path(path), error)) {
            fprintf(stderr, "draw_instructions: %s\n", error.c_str());
            exit(1);
        }
        GUIPICTURE *pPicture = CreatePicture(0, 0, kWidth, kHeight, path.c_str());
        const std::string what = "picture " + std::to_string(uiDepth) + " -> 16";
        int iFirst, iAgain;
        {
            InstructionSection section(what + " uncached", kPixels, bytes);
            iFirst = DisplayPicture(pPicture);
        }
        {
            InstructionSection section(what + " cached", kPixels, bytes);
            iAgain = DisplayPicture(pPicture);
        }
        DestroyPicture(&pPicture);
        if (iFirst != 0 || iAgain != 0) {
            fprintf(stderr, "draw_instructions: the %u-bit picture failed (%d, %d)\n", uiDepth,
                    iFirst, iAgain);
            exit(1);
        }
    }
}

// The chrome as the menu's first paint draws it: every picture decoded
// from its file, every label's text loaded from the font file.
void CountMainMenuChrome()
{
    simplat::ScopedInstrument instrument;
    std::string error;
    if (!siminstrument::InstallSuppliedFiles(error)) {
        fprintf(stderr, "draw_instructions: %s\n", error.c_str());
        exit(1);
    }
    MemoryScreen screen(kWidth, kHeight, 16);
    screen.MakeCurrent();
    GUIFONT *pFont = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
    if (pFont == nullptr) {
        fprintf(stderr, "draw_instructions: no font\n");
        exit(1);
    }
    SetCurrFont(pFont);
    int iResult;
    {
        InstructionSection section("main menu chrome paint", kPixels, screen.memory().size());
        iResult = main_menu_chrome::Paint();
    }
    DestroyFont(&pFont);
    if (iResult != 0) {
        fprintf(stderr, "draw_instructions: the chrome failed to paint (%d)\n", iResult);
        exit(1);
    }
}

} // namespace

int main()
{
    Resources resources;
    for (unsigned int uiScreenBits : {16u, 24u, 32u}) {
        CountMemcpy(kPixels, kPixels * uiScreenBits / 8);
        CountBlits(uiScreenBits, resources.pPalette);
    }
    for (unsigned int uiScreenBits : {8u, 16u, 24u, 32u}) {
        if (uiScreenBits == 8)
            CountMemcpy(kPixels, kPixels);
        CountMemcpy(kWidth, kWidth * uiScreenBits / 8);
        CountFills(uiScreenBits);
    }
    {
        simplat::ScopedInstrument instrument;
        CountPictures();
    }
    CountMainMenuChrome();
    return 0;
}
