/*
 * Opens the fixture link on one press and closes it on the next. The three entry points differ
 * only in the window callbacks they hand to one shared toggle. The result of FixtureOpenPort picks
 * the path: the reopen code means close, success leads to the handshake, and another code is
 * reported and returned. usIsConnect changes only under OPMGUIShare.mutex, which stays held
 * through the whole handshake, pauses included.
 */
#include "app/optical/fixture_connect.h"

#include "app/optical/frm_mainboard_setinfo.h"
#include "app/optical/fixture_link.h"
#include "app/optical/opm_status.h"
#include "app/optical/serial_port.h"
#include "app/optical/frm_adjust_setinfo.h"
#include "app/optical/frm_opm_setinfo.h"
#include "app/optical/opm_share.h"
#include "gui/thread.h"

#include <cstdio>

namespace
{

constexpr int kHandshakeTries = 3;
constexpr unsigned long kRetryPauseMsec = 50;

// The window that pressed the button: where its texts and codes go.
struct ConnectReporter {
    int (*fnSetInfo)(char *);
    S32 (*fnReport)(S32);
};

void ShowText(const ConnectReporter &reporter, const char *strText)
{
    // The setters take a non-const char pointer, so the text goes through a writable copy;
    // anything past 39 characters is cut.
    char strCopy[40];
    snprintf(strCopy, sizeof(strCopy), "%s", strText);
    reporter.fnSetInfo(strCopy);
}

void SetConnected(unsigned short usConnected)
{
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usIsConnect = usConnected;
    MutexUnlock(&OPMGUIShare.mutex);
}

// Caller holds OPMGUIShare.mutex.
void Handshake(const ConnectReporter &reporter)
{
    for (int iTry = 0; iTry < kHandshakeTries; iTry++) {
        // Takes the link's lock while OPMGUIShare.mutex is already held; code that needs both must
        // keep this order or risk a deadlock.
        const S32 iRet = FixtureConnectOnce();
        if (iRet == 0) {
            OPMGUIShare.usIsConnect = 1;
            ShowText(reporter, "Connect to aduc848 board!");
            return;
        }
        // A wrong echo comes back as 1, which is no status code, so it is retried without a
        // report.
        if (iRet < 0)
            reporter.fnReport(iRet);
        MsecSleep(kRetryPauseMsec);
    }
    // Closes the port so that a failed handshake does not leave it open with usIsConnect still 0.
    FixtureClosePort();
    ShowText(reporter, "Can not connect to aduc848 board!");
}

S32 ConnectToggle(const ConnectReporter &reporter)
{
    const S32 iRet = FixtureOpenPort();
    if (iRet == OPM_SERIAL_REOPEN) {
        FixtureClosePort();
        SetConnected(0);
        ShowText(reporter, "Close serial port!");
        return OPM_OK;
    }
    if (iRet != OPM_OK) {
        reporter.fnReport(iRet);
        return iRet;
    }
    MutexLock(&OPMGUIShare.mutex);
    if (OPMGUIShare.usIsConnect == 0)
        Handshake(reporter);
    MutexUnlock(&OPMGUIShare.mutex);
    // Also reached after a failed handshake: the info text and usIsConnect tell the outcome, not
    // this result.
    return OPM_OK;
}

} // namespace

void *SerialInitThd(void *arg)
{
    (void)arg;
    // Static because the caller gets its address after the function has returned; the next call
    // overwrites it.
    static S32 iResult;
    iResult = ConnectToggle({FrmAdjustSetInfo, OPMAdjustErrorHandler});
    return &iResult;
}

void *SerialInitThd1(void *arg)
{
    (void)arg;
    static S32 iResult;
    iResult = ConnectToggle({FrmOPMSetInfo, OPMOPMErrorHandler});
    return &iResult;
}

void *SerialInitThd2(void *arg)
{
    (void)arg;
    static S32 iResult;
    iResult = ConnectToggle({FrmMainBoardSetInfo, MainBoardErrorHandler});
    return &iResult;
}
