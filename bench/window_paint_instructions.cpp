// Every window of the program made (Init), painted for the first time and
// painted again, each step in a section of its own, for the instruction
// scripts to count (bench/instructions.sh under callgrind,
// bench/arm_instructions.sh in the instrument's ARM instructions): from
// the supplied bitmaps and font onto the 800 x 480 RGB565 screen. Each
// window starts from an empty bitmap cache, so its first paint is what it
// costs when the program shows it first. Run on its own it paints the same
// and prints only what the windows print.
#include "app/mainboard/frm_keycheck.h"
#include "app/mainboard/frm_mainboard.h"
#include "app/shell/frm_main.h"
#include "app/windows/frm_adjust.h"
#include "app/windows/frm_apd_adj.h"
#include "app/windows/frm_e2prom.h"
#include "app/windows/frm_opm.h"
#include "app/windows/frm_optcheck.h"
#include "app/windows/frm_optical_main.h"
#include "bench/instruction_section.h"
#include "gui/bitmap_cache.h"
#include "gui/brush.h"
#include "gui/font.h"
#include "gui/framebuffer.h"
#include "gui/message.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/window.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/framebuffer.h"
#include "sim/instrument/supplied_files.h"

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
        fprintf(stderr, "window_paint_instructions: cannot make %s\n", strWhat);
        exit(1);
    }
    return pObj;
}

struct WindowCallbacks {
    const char *strName;
    WNDFUNC fnInit, fnExit, fnPaint, fnLoop;
};

// Every window, in the order an operator meets them. A window without a
// loop of its own gets none here either.
const WindowCallbacks kWindows[] = {
    {"main menu", FrmMainInit, FrmMainExit, FrmMainPaint, FrmMainLoop},
    {"main board", FrmMainBoardInit, FrmMainBoardExit, FrmMainBoardPaint, FrmMainBoardLoop},
    {"key check", FrmKeyCheckInit, FrmKeyCheckExit, FrmKeyCheckPaint, FrmKeyCheckLoop},
    {"optical menu", FrmOpticalMainInit, FrmOpticalMainExit, FrmOpticalMainPaint,
     FrmOpticalMainLoop},
    {"OPM FCT", FrmOPMInit, FrmOPMExit, FrmOPMPaint, FrmOPMLoop},
    {"OPM adjust", FrmAdjustInit, FrmAdjustExit, FrmAdjustPaint, nullptr},
    {"optical check", FrmOptcheckInit, FrmOptcheckExit, FrmOptcheckPaint, nullptr},
    {"APD adjust", FrmAPDAdjInit, FrmAPDAdjExit, FrmAPDAdjPaint, FrmAPDAdjLoop},
    {"EEPROM view", FrmE2PROMInit, FrmE2PROMExit, FrmE2PROMPaint, FrmE2PROMLoop},
};

void CountWindow(const WindowCallbacks &Callbacks, GUIMESSAGE *pMessage)
{
    GUIWINDOW *pWindow = Required(CreateWindow(0, 0, 800, 480, Callbacks.fnInit, Callbacks.fnExit,
                                               Callbacks.fnPaint, Callbacks.fnLoop, nullptr),
                                  "a window");
    const std::string name = Callbacks.strName;
    ClearBitmapCache();
    {
        InstructionSection Init(name + " Init", 0, 0);
        Callbacks.fnInit(pWindow);
    }
    {
        InstructionSection Paint(name + " first paint", kScreenPixels, kScreenBytes);
        Callbacks.fnPaint(pWindow);
    }
    {
        InstructionSection Paint(name + " repaint", kScreenPixels, kScreenBytes);
        Callbacks.fnPaint(pWindow);
    }
    Callbacks.fnExit(pWindow);
    DestroyWindow(&pWindow);
    // What the window posted (its loop switched off, for one) goes with it.
    ClearMessageQueue(pMessage);
}

} // namespace

int main()
{
    simplat::ScopedInstrument instrument;
    simscreen::InstallFramebuffer();
    std::string error;
    if (!siminstrument::InstallSuppliedFiles(error)) {
        fprintf(stderr, "window_paint_instructions: %s\n", error.c_str());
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

    for (const WindowCallbacks &Callbacks : kWindows)
        CountWindow(Callbacks, pMessage);

    DestroyMessage(&pMessage);
    DestroyFont(&pFont);
    DestroyBrush(&pBrush);
    DestroyPen(&pPen);
    DestroyPalette(&pPalette);
    DestroyFbmap(&pFbmap);
    return 0;
}
