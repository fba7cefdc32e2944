/*
 * Runs one acquisition through the control register: start, wait for ready, capture, wait for
 * done, then fetch the samples. Both waits are bounded, and a timeout ends the acquisition here.
 * After a success OPMAcquire does not end it, so OPMEndAcquisition is left to the caller.
 */
#include "app/optical/acquisition.h"

#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "gui/thread.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr unsigned int kAcqStart = 1;
constexpr unsigned int kAcqCapture = 2;
constexpr unsigned int kAcqEnd = 0;
constexpr unsigned int kAcqReady = 0x80;
constexpr unsigned int kAcqDone = 0x20;
constexpr unsigned long kEndPauseMs = 1;
constexpr uint64_t kWaitBoundUs = static_cast<uint64_t>(OPM_ACQ_WAIT_BOUND_MS) * 1000u;

void Pause(unsigned long ulMs)
{
    // With 0 there is no sleep at all, so a poll interval of 0 reads the status back to back.
    if (ulMs > 0)
        MsecSleep(ulMs);
}

// Reads the status until `uiBit` is set, pausing `ulPollMs` after every
// read that misses it; false once the bound has passed.
bool WaitForStatus(unsigned int uiBit, unsigned long ulPollMs)
{
    const uint64_t ulStartUs = plat_monotonic_us();
    unsigned int uiStatus = 0;
    for (;;) {
        // A failed register read counts as a miss and is tried again until the bound.
        if (read_opt_reg(opticFD, OPM_ACQ_CTRL_REG, &uiStatus) == 0 && (uiStatus & uiBit) != 0)
            return true;
        // Tested after the read, so the status is read at least once and a bit found set late
        // still counts.
        if (plat_monotonic_us() - ulStartUs >= kWaitBoundUs) {
            printf("acquisition: status 0x%04x without 0x%02x after %d ms\n", uiStatus, uiBit,
                   OPM_ACQ_WAIT_BOUND_MS);
            return false;
        }
        Pause(ulPollMs);
    }
}

} // namespace

void OPMWriteSetup(const OPM_SETUP_WRITE *pWrites, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        // The writes go out in array order, each pause holding back the next one.
        OPMWriteReg(pWrites[i].uiAddr, pWrites[i].uiValue);
        Pause(pWrites[i].ulPauseMs);
    }
}

S32 OPMAcquire(const OPM_ACQ_TIMING &timing, UINT16 *pSamples, U16 usCount)
{
    // Cleared first, so a timeout leaves zeros and not the samples of an earlier acquisition.
    memset(pSamples, 0, sizeof(UINT16) * usCount);
    OPMWriteReg(OPM_ACQ_CTRL_REG, kAcqStart);
    Pause(timing.ulStartPauseMs);
    if (!WaitForStatus(kAcqReady, timing.ulReadyPollMs)) {
        OPMEndAcquisition();
        return OPM_ACQ_TIMEOUT;
    }
    OPMWriteReg(OPM_ACQ_CTRL_REG, kAcqCapture);
    Pause(timing.ulCapturePauseMs);
    if (!WaitForStatus(kAcqDone, 0)) {
        OPMEndAcquisition();
        return OPM_ACQ_TIMEOUT;
    }
    opt_read_data(opticFD, pSamples, usCount);
    return OPM_OK;
}

void OPMEndAcquisition(void)
{
    OPMWriteReg(OPM_ACQ_CTRL_REG, kAcqEnd);
    Pause(kEndPauseMs);
}
