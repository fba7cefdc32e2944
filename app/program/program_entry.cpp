#include "app/program/program_entry.h"

#include "app/mainboard/frm_mainboard.h"
#include "app/optical/apd_break.h"
#include "app/optical/opm_init.h"
#include "app/optical/run_flags.h"
#include "app/records/records_service.h"
#include "app/records/serial_keypad.h"
#include "app/records/status_area.h"
#include "app/records/unit_records.h"
#include "app/program/frm_main.h"
#include "app/shell/gui_environment.h"
#include "app/shell/window_pattern.h"
#include "gui/framebuffer.h"
#include "gui/event.h"
#include "gui/keypad.h"
#include "gui/scheduler.h"
#include "gui/touch.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr unsigned long kExitPollMsec = 100;

constexpr WINDOWFUNCS kMainMenu{FrmMainInit, FrmMainExit, FrmMainPaint, FrmMainLoop};

// One device reader; started only when its device object exists.
struct DeviceThread {
    GUITHREAD thdId;
    bool bStarted;

    void Start(THREADFUNC fnEntry, void *pDevice)
    {
        bStarted = pDevice != nullptr && ThreadCreate(&thdId, fnEntry, pDevice) == 0;
        if (pDevice != nullptr && !bStarted)
            puts("cannot start a device thread");
    }
    void Join()
    {
        if (bStarted)
            ThreadJoin(thdId, nullptr);
        bStarted = false;
    }
};

} // namespace

int FctbenchMain(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    DeviceThread Fb{}, Keypad{}, Touch{};

    puts(OPMTestInit() != 0 ? "OPMTestInit failed" : "OPMTestInit ok");

    InitializeGUI();
    // Without these there is no screen to show, no input to take or no
    // window to run: say which, rather than run blind.
    if (const char *strMissing = MissingGUIPart()) {
        fprintf(stderr, "fctbench: cannot start without %s\n", strMissing);
        fflush(stdout);
        SetExitFlag(1);
        ReleaseGUI();
        return 1;
    }
    Fb.Start(DefaultFbThread, GetCurrFbmap());
    // The keypad is optional: without it the instrument runs on touch.
    Keypad.Start(DefaultKeypadThread, HasGUIKeypad() ? GetCurrKeypad() : nullptr);
    Touch.Start(DefaultTouchThread, GetCurrTouch());
    SetAfterPaintHook(StatusAreaAfterPaint);
    SetTouchFilter(SerialKeypadTouch);
    SetRecordStatusListener(StatusAreaRefresh);
    StartUnitRecords();

    puts("Create window");
    SetHomeWindow(&kMainMenu);
    SendMsg_CallWindow(CreateWindow(0, 0, 800, 480, kMainMenu.fnInit, kMainMenu.fnExit,
                                    kMainMenu.fnPaint, kMainMenu.fnLoop, nullptr));

    while (GetExitFlag() != 1)
        MsecSleep(kExitPollMsec);
    StopOpticalProcedures();
    StopUnitRecords();

    Touch.Join();
    Keypad.Join();
    Fb.Join();
    ReleaseGUI();
    // Only now that no window thread runs: the checks' workers, and the
    // breakdown samples the APD window's worker may still have been using.
    ReleaseMainBoardWorkers();
    free(pApd_Break_Para);
    pApd_Break_Para = nullptr;
    fflush(stdout);
    return 0;
}
