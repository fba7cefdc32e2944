/*
 * Turns a raw trace into a signal figure and writes traces to text files. SignalFigure moves the
 * leading baseline samples to the end, takes the black level from them, converts the distances
 * from it through a log table and compares signal with baseline.
 */
#include "app/optical/trace_processing.h"

#include "app/optical/log_table.h"
#include "app/optical/numeric.h"
#include "platform/platform.h"

#include <cstring>

namespace
{

// Keeps the index d + 1 within the table: the largest difference reads its last entry.
constexpr int kLargestDifference = LOG_SIG_TABLE_SIZE - 2;
constexpr int kFigureStart = 300;
constexpr int kFigureLength = 40;

} // namespace

void RotateTrace(UINT16 *pSamples, UINT16 *pTrace)
{
    // Must precede the copies. Samples 100 and 103 give 101.
    pSamples[0] = static_cast<UINT16>((pSamples[1] + pSamples[2]) / 2);
    memcpy(pTrace, pSamples + OPM_TRACE_BASELINE, sizeof(UINT16) * OPM_TRACE_BASELINE_START);
    memcpy(pTrace + OPM_TRACE_BASELINE_START, pSamples, sizeof(UINT16) * OPM_TRACE_BASELINE);
}

void LogTrace(const UINT16 *pTrace, int iBlackLevel, bool bSigned, float *pLog)
{
    for (int i = 0; i < OPM_TRACE_SAMPLES; i++) {
        // Positive when the sample lies below the black level. A difference of 0 or one beyond the
        // table gives 0.
        const int d = iBlackLevel - static_cast<int>(pTrace[i]);
        if (d >= 1 && d <= kLargestDifference)
            pLog[i] = LogSigTable[d + 1];
        else if (d <= -1 && d >= -kLargestDifference)
            pLog[i] = bSigned ? -LogSigTable[1 - d] : LogSigTable[1 - d];
        else
            pLog[i] = 0.0f;
    }
}

void SignalFigure(UINT16 *pSamples, UINT16 *pTrace, float *pLog, SIGNAL_FIGURE *pFigure)
{
    RotateTrace(pSamples, pTrace);
    pFigure->iBlackLevel = static_cast<int>(
        GetMeanUint16(pTrace + OPM_TRACE_BASELINE_START, OPM_TRACE_BASELINE) + 0.5);
    // Unsigned, so baseline excursions to either side count towards the maximum.
    LogTrace(pTrace, pFigure->iBlackLevel, false, pLog);
    pFigure->fMax = GetMaxFloat(pLog + OPM_TRACE_BASELINE_START, OPM_TRACE_BASELINE);
    pFigure->fMean = GetMeanFloat(pLog + kFigureStart, kFigureLength);
    // Negative when the baseline's peak exceeds the signal's mean.
    pFigure->fDelta = pFigure->fMean - pFigure->fMax;
}

void WriteTraceFile(const char *strPath, const char *strMode, const UINT16 *pTrace)
{
    FILE *pFile = plat_fopen(strPath, strMode);
    // A trace that cannot be written is skipped without notice to the caller.
    if (pFile == nullptr)
        return;
    for (int i = 0; i < OPM_TRACE_SAMPLES; i++)
        fprintf(pFile, "%u\r\n", static_cast<unsigned>(pTrace[i]));
    fclose(pFile);
}
