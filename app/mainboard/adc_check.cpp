/*
 * Measures one ADC level and judges it against a limit window. AcquireAdcLevel plays the kSetUp
 * table into the FPGA, waits for the ready bit, starts the capture, waits for the done bit, then
 * averages part of the sample block and scales the mean. The mean stays in the shared Voltage0avg;
 * the scaled level goes to the caller, who can hand it to AdcLevelGood.
 */
#include "app/mainboard/adc_check.h"

#include "app/mainboard/mainboard_results.h"
#include "app/optical/opm_registers.h"
#include "gui/thread.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

constexpr unsigned int kAcqCtrlReg = 0x3000002Eu;
constexpr unsigned int kAcqStart = 0x0001, kAcqCapture = 0x0002, kAcqStop = 0;
constexpr unsigned int kAcqReady = 0x80, kAcqDone = 0x20;
constexpr int kSampleCount = 4096;
// Samples 1000 to 1999 are averaged and the first 1000 skipped; the two values added, 2000, must
// not exceed kSampleCount.
constexpr int kFirstSample = 1000, kSamplesUsed = 1000;
// The FPGA answers within milliseconds; a board that has not answered
// after this long (instrument time) never will.
constexpr uint64_t kStatusWaitUs = 2000000;

struct RegWrite {
    unsigned int uiAddr, uiValue;
    unsigned long ulWaitMsec;
    bool bReadBack; // read and discarded, as the board expects
};

const RegWrite kSetUp[] = {
    {FPGA_CTRLOUT_REG, 0x07F8, 10, false},
    {0x30000032u, 0x0020, 30, true},
    {0x30000030u, 0x0008, 30, true},
    {0x3000001Eu, 0x0001, 30, false},
    {0x30000024u, 0, 1, false},
    {0x30000022u, 0, 1, false},
    {0x3000001Cu, 0, 30, false},
    {0x3000001Au, 0x1000, 30, false},
    {0x30000020u, 0x0400, 30, false},
    {kAcqCtrlReg, kAcqStart, 300, false},
};

// Polls the acquisition status every `ulPollMsec` until `uiBit` is set.
bool WaitForStatus(unsigned int uiBit, unsigned long ulPollMsec)
{
    const uint64_t ullDeadline = plat_monotonic_us() + kStatusWaitUs;
    for (;;) {
        unsigned int uiStatus = 0;
        // A failed read counts as "not yet" and is tried again. The clock is checked after the
        // read, so the status is read at least once.
        if (read_opt_reg(opticFD, kAcqCtrlReg, &uiStatus) == 0 && (uiStatus & uiBit) != 0)
            return true;
        if (plat_monotonic_us() >= ullDeadline)
            return false;
        if (ulPollMsec != 0)
            MsecSleep(ulPollMsec);
    }
}

} // namespace

int AcquireAdcLevel(float *pResult)
{
    for (const RegWrite &Write : kSetUp) {
        OPMWriteReg(Write.uiAddr, Write.uiValue);
        MsecSleep(Write.ulWaitMsec);
        if (Write.bReadBack) {
            unsigned int uiIgnored = 0;
            read_opt_reg(opticFD, Write.uiAddr, &uiIgnored);
        }
    }
    bool bCaptured = WaitForStatus(kAcqReady, 10);
    if (bCaptured) {
        OPMWriteReg(kAcqCtrlReg, kAcqCapture);
        MsecSleep(10);
        bCaptured = WaitForStatus(kAcqDone, 0);
    }
    // Either wait can end here; Voltage0avg and *pResult then keep their earlier values.
    if (!bCaptured) {
        OPMWriteReg(kAcqCtrlReg, kAcqStop);
        puts("ADC check: the FPGA never finished its acquisition");
        return -1;
    }
    std::vector<unsigned short> usSamples(kSampleCount);
    opt_read_data(opticFD, usSamples.data(), kSampleCount);
    long lSum = 0;
    for (int i = kFirstSample; i < kFirstSample + kSamplesUsed; i++)
        lSum += usSamples[i];
    // The divisor equals kSamplesUsed and must change with it. Example: a mean of 48912.5 is
    // 16622.5 above 32290, half of 33245, so the level is 0.5 * 0.5 = 0.25, the middle of the
    // shipped window.
    Voltage0avg = static_cast<float>(static_cast<double>(lSum) / 1000.0);
    OPMWriteReg(kAcqCtrlReg, kAcqStop);
    *pResult = static_cast<float>((static_cast<double>(Voltage0avg) - 32290.0) / 33245.0 * 0.5);
    return 0;
}

bool AdcLevelGood(float fResult)
{
    return AdcLimit().Passes(fResult);
}

MeasurementLimit AdcLimit()
{
    MeasurementLimit Standard;
    Standard.low = 0.2;
    Standard.high = 0.3;
    return RecordLimit("mb.adc", "adc", Standard);
}
