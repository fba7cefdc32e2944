// The main-board window's first paint, the heaviest screen of the program,
// for bench/instructions.sh to count under callgrind and set against the
// budget of 10 M instructions: the window made (Init) and painted for the
// first time from the supplied bitmaps and font onto the 800 x 480 RGB565
// screen, in one section each. Run on its own it paints the same and
// prints nothing.
#include "app/mainboard/frm_mainboard.h"
#include "bench/instruction_section.h"
#include "gui/brush.h"
#include "gui/font.h"
#include "gui/framebuffer.h"
#include "gui/message.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/window.h"
#include "platform/sim/sim_platform.h"
#include "sim/devices/framebuffer.h"
#include "sim/supplied_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr unsigned long kScreenPixels = 800UL * 480;
constexpr unsigned long kScreenBytes = 2 * kScreenPixels;

template <typename T> T *Required(T *pObj, const char *strWhat)
{
    if (pObj == nullptr) {
        fprintf(stderr, "mainboard_paint_instructions: cannot make %s\n", strWhat);
        exit(1);
    }
    return pObj;
}

} // namespace

int main()
{
    simplat::ScopedInstrument instrument;
    simdev::InstallFramebuffer();
    std::string error;
    if (!simdev::InstallSuppliedFiles(error)) {
        fprintf(stderr, "mainboard_paint_instructions: %s\n", error.c_str());
        return 1;
    }
    // The environment as start-up makes it, without its threads.
    GUIFBMAP *pFbmap =
        Required(CreateFbmap("/dev/fb0", 1, 800, 480, DefaultFbThread), "the framebuffer map");
    GUIPALETTE *pPalette = Required(CreatePalette(256), "the palette");
    GUIPEN *pPen = Required(CreatePen(1, 1, 0x000000), "the pen");
    GUIBRUSH *pBrush = Required(CreateBrush(1), "the brush");
    GUIFONT *pFont = Required(
        CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0x00FFFFFF, 0xFFFFFFFF), "the font");
    GUIMESSAGE *pMessage = Required(CreateMessage(1000, 1000), "the message object");
    SetCurrFbmap(pFbmap);
    SetCurrPalette(pPalette);
    SetCurrPen(pPen);
    SetCurrBrush(pBrush);
    SetCurrFont(pFont);
    SetCurrMessage(pMessage);
    GUIWINDOW *pWindow = Required(CreateWindow(0, 0, 800, 480, FrmMainBoardInit, FrmMainBoardExit,
                                               FrmMainBoardPaint, FrmMainBoardLoop, nullptr),
                                  "the window");

    {
        InstructionSection Init("main-board window Init", 0, 0);
        FrmMainBoardInit(pWindow);
    }
    {
        InstructionSection Paint("main-board first paint", kScreenPixels, kScreenBytes);
        FrmMainBoardPaint(pWindow);
    }

    FrmMainBoardExit(pWindow);
    DestroyWindow(&pWindow);
    ClearMessageQueue(pMessage);
    DestroyMessage(&pMessage);
    DestroyFont(&pFont);
    DestroyBrush(&pBrush);
    DestroyPen(&pPen);
    DestroyPalette(&pPalette);
    DestroyFbmap(&pFbmap);
    return 0;
}
