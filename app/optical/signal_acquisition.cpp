/*
 * Runs four kinds of acquisition for tuning and calibration, each from its own table of register
 * writes. Acquire applies the table, then collects the samples; on an error the function returns
 * before touching its results. After success the samples are reduced to a level, to mean and
 * noise, to a signal figure or to a rotated trace, and OPMEndAcquisition closes the run. The
 * statistics are left in globals that the next successful GetSignalParameter overwrites, so a
 * caller must use them before that.
 */
#include "app/optical/signal_acquisition.h"

#include "app/optical/acquisition.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/trace_processing.h"

#include <cmath>
#include <cstdio>

S32 signalMean;
float signalStd;
S32 iGet_Num;

namespace
{

// Must agree with the count 0x400 in GetBlackLevel's table, which is 1024.
constexpr unsigned int kDarkSamples = 1024;
// Must agree with the count 0x200 in GetSignalParameter's table, which is 512.
constexpr unsigned int kStatisticsSamples = 512;
// Tied to the shift by 9 in GetBlackLevel, which divides by 512; change both together.
constexpr int kBlackLevelSamples = 512;
constexpr unsigned int kDefaultStatisticsAtt0 = 800;
constexpr unsigned int kDefaultStatisticsAtt1 = 0x380;

constexpr OPM_ACQ_TIMING kQuickTiming = {1, 100, 0};
constexpr OPM_ACQ_TIMING kSettledTiming = {100, 100, 100};

// Runs the set-up and the acquisition of `usCount` samples into `pSamples`.
template <size_t N>
S32 Acquire(const OPM_SETUP_WRITE (&setup)[N], const OPM_ACQ_TIMING &timing, UINT16 *pSamples,
            U16 usCount)
{
    // N comes from the table's own type, so rows can be added or removed without adjusting a
    // count.
    OPMWriteSetup(setup, N);
    return OPMAcquire(timing, pSamples, usCount);
}

} // namespace

// Collects 1024 samples but averages the first 512. The shift drops the fraction: a sum of 1024300
// gives 2000. Even 512 samples of 65535 add up to 33553920, which fits the 32-bit sum.
S32 GetBlackLevel(U32 *pBlackLevel)
{
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x7f8, 1},
        {OPM_AMP_CTRL_REG, 0x2001, 10},
        {0x30000030, 8, 1},
        {0x30000032, 0x20, 1},
        {OPM_LASER_CTRL_REG, 0x41, 10},
        {0x30000018, 0, 1},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {OPM_ACQ_COUNT_REG, 0x400, 0},
        {0x3000001c, 0, 0},
        {0x3000001e, 1, 0},
        {0x30000020, 0x400, 0},
    };
    UINT16 samples[kDarkSamples];
    const S32 iRet = Acquire(setup, kQuickTiming, samples, kDarkSamples);
    if (iRet != OPM_OK)
        return iRet;
    // Done before summing, so the first sample's own value does not enter the mean.
    samples[0] = samples[1];
    U32 uiSum = 0;
    for (int i = 0; i < kBlackLevelSamples; i++)
        uiSum += samples[i];
    *pBlackLevel = uiSum >> 9;
    OPMEndAcquisition();
    return OPM_OK;
}

// Passes once over the samples for the mean and a second time for the squared distances from it.
// The results go to signalMean and signalStd, not to the caller.
S32 GetSignalParameter(U32 iATT0)
{
    // A code of 0 selects the default, so this function cannot measure with an attenuator code of
    // 0.
    const unsigned int uiAtt0 = iATT0 != 0 ? iATT0 : kDefaultStatisticsAtt0;
    const unsigned int uiAtt1 =
        pOpmTunning->iAtt1 != 0 ? pOpmTunning->iAtt1 : kDefaultStatisticsAtt1;
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x3f8, 10},
        {OPM_AMP_CTRL_REG, 0x6300, 10},
        {OPM_LASER_CTRL_REG, 0x151, 10},
        {OPM_VDD_REG, 0, 10},
        {0x30000018, 0, 10},
        {0x30000030, 9, 10},
        {OPM_ATT0_REG, uiAtt0, 10},
        {OPM_ATT1_REG, uiAtt1, 10},
        {0x30000032, 0x20, 10},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {OPM_ACQ_COUNT_REG, 0x200, 1},
        {0x3000001c, 0, 1},
        {0x3000001e, 1, 1},
        {0x30000020, 0x400, 1},
    };
    UINT16 samples[kStatisticsSamples];
    const S32 iRet = Acquire(setup, kSettledTiming, samples, kStatisticsSamples);
    if (iRet != OPM_OK)
        return iRet;
    // Replaced before both passes, so neither mean nor noise sees the original first sample.
    samples[0] = samples[1];
    U32 uiSum = 0;
    for (UINT16 usSample : samples)
        uiSum += usSample;
    const float fMean = static_cast<float>(uiSum) * (1.0f / kStatisticsSamples);
    float fSquares = 0.0f;
    for (UINT16 usSample : samples) {
        const float fOffset = usSample - fMean;
        fSquares += fOffset * fOffset;
    }
    // Adding a half before the cast rounds to the nearest count: 1000.5 becomes 1001. The noise
    // still uses the unrounded mean.
    signalMean = static_cast<S32>(fMean + 0.5f);
    // Divides by the full 512, not 511.
    signalStd = sqrtf(fSquares / kStatisticsSamples);
    printf("Mean = %d, Std = %f\n", signalMean, signalStd);
    OPMEndAcquisition();
    return OPM_OK;
}

// Takes one trace, has SignalFigure rotate and evaluate it, and saves the rotated trace rather
// than the raw samples.
S32 GetSignal(OTDRWaveLen iWave, float *pDelta)
{
    const unsigned int uiLaser = iWave == WAVE_LEN_1310 ? 0x111 : 0x151;
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x7fc, 10},
        {OPM_AMP_CTRL_REG, 0x6300, 10},
        {OPM_LASER_CTRL_REG, uiLaser, 10},
        {0x30000030, 10, 1},
        {0x30000032, 0x20, 10},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {OPM_ACQ_COUNT_REG, 0x2000, 1},
        {0x3000001c, 0, 1},
        {0x3000001e, 1, 1},
        {0x30000020, 0x400, 1},
        {0x30000018, 4, 1},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
    };
    // With 8192 samples the three buffers take 64 KiB of stack, which the calling thread must have
    // to spare.
    UINT16 samples[OPM_TRACE_SAMPLES];
    UINT16 trace[OPM_TRACE_SAMPLES];
    float log[OPM_TRACE_SAMPLES];
    const S32 iRet = Acquire(setup, kQuickTiming, samples, OPM_TRACE_SAMPLES);
    if (iRet != OPM_OK)
        return iRet;
    SIGNAL_FIGURE figure;
    SignalFigure(samples, trace, log, &figure);
    printf("iBlackLevel = %d\n", figure.iBlackLevel);
    char strPath[64];
    // The number advances before the file is opened, so a file that cannot be written still uses
    // one up, while a timed-out acquisition does not. Numbering restarts at 0 with the process,
    // and mode "w" then replaces older files.
    snprintf(strPath, sizeof(strPath), "%s/data_%d.txt", OPM_USB_DIR, iGet_Num++);
    WriteTraceFile(strPath, "w", trace);
    printf("---------fMean = %f,fMax = %f---fDelta = %f---\n", figure.fMean, figure.fMax,
           figure.fDelta);
    *pDelta = figure.fDelta;
    OPMEndAcquisition();
    return OPM_OK;
}

// DataBuff must have room for OPM_TRACE_SAMPLES values; it stays untouched when the acquisition
// fails.
S32 ExFiberLenSetParament(U16 *DataBuff)
{
    // APD and supply codes are fixed here. The attenuator codes are taken from the record as they
    // stand, with no default for 0 as in GetSignalParameter.
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x7fc, 10},
        {OPM_AMP_CTRL_REG, 0x6300, 10},
        {OPM_LASER_CTRL_REG, 0x131, 10},
        {OPM_APD_REG, 0x7bb, 200},
        {OPM_VDD_REG, 0x810, 200},
        {0x30000018, 0, 10},
        {0x30000030, 8, 10},
        {OPM_ATT0_REG, pOpmTunning->iAtt0, 10},
        {OPM_ATT1_REG, pOpmTunning->iAtt1, 10},
        {0x30000032, 0x620, 10},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {OPM_ACQ_COUNT_REG, 0x2000, 1},
        {0x3000001c, 0, 1},
        {0x3000001e, 0, 1},
        {0x30000020, 0x400, 1},
    };
    UINT16 samples[OPM_TRACE_SAMPLES];
    const S32 iRet = Acquire(setup, kSettledTiming, samples, OPM_TRACE_SAMPLES);
    if (iRet != OPM_OK)
        return iRet;
    // Also replaces the first raw sample, which is why the samples go through a local buffer
    // first.
    RotateTrace(samples, DataBuff);
    OPMEndAcquisition();
    return OPM_OK;
}
