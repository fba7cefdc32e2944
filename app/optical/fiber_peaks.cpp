/*
 * Finds candidate peaks by repeated maximum search and turns a pair of them into an offset. The
 * search blanks its scratch copy around a candidate, while the shape test reads the untouched
 * trace, so clearing one peak does not distort the judgement of the next. Positions come out in
 * search order, so they must be sorted ascending before OffsetFromPeaks compares neighbours.
 */
#include "app/optical/fiber_peaks.h"

#include "app/optical/numeric.h"
#include "app/optical/trace_processing.h"

#include <cstdlib>

namespace
{

constexpr int kShapeFrom = 10; // candidates below are accepted as they are
constexpr int kShapeBefore = 10;
constexpr int kShapeAfter = 9;
constexpr int kShapeCore = 4;
constexpr int kMostHigher = 4;
constexpr float kMostDeficit = 3.0f;
constexpr int kClearBefore = 62;
constexpr int kClearAfter = 61;

constexpr double kMetresPerSample = 0.04;
constexpr double kTestFibreMetres = 5.0;
constexpr double kPairTolerance = 0.5;
constexpr int kConnectorToStart = 22;

bool LooksLikeReflection(const float *pLogSig, int iIndex)
{
    // The window starts 10 samples back, so testing a lower index would read before the trace.
    if (iIndex < kShapeFrom)
        return true;
    float fSum = 0.0f;
    int iHigher = 0;
    const int iLast =
        iIndex + kShapeAfter < OPM_TRACE_SAMPLES ? iIndex + kShapeAfter : OPM_TRACE_SAMPLES - 1;
    for (int j = iIndex - kShapeBefore; j <= iLast; j++) {
        if (std::abs(j - iIndex) <= kShapeCore)
            fSum += pLogSig[iIndex] - pLogSig[j];
        if (pLogSig[iIndex] < pLogSig[j])
            iHigher++;
        // Checked on the running, signed sum: once it passes the limit, higher samples further on
        // cannot bring the candidate back.
        if (iHigher > kMostHigher || fSum > kMostDeficit)
            return false;
    }
    return true;
}

} // namespace

void FindReflectionPeaks(const float *pLogSig, float *pWork, int Position[FIBER_PEAKS])
{
    for (int k = 0; k < FIBER_PEAKS; k++) {
        const int iIndex = GetMaxIndexFloat(pWork, OPM_TRACE_SAMPLES);
        Position[k] = LooksLikeReflection(pLogSig, iIndex) ? iIndex : 0;
        if (iIndex < kClearBefore)
            continue;
        const int iEnd =
            iIndex + kClearAfter < OPM_TRACE_SAMPLES ? iIndex + kClearAfter : OPM_TRACE_SAMPLES - 1;
        for (int j = iIndex - kClearBefore; j <= iEnd; j++)
            pWork[j] = 0.0f;
    }
}

S32 OffsetFromPeaks(const int Position[FIBER_PEAKS])
{
    for (int i = 0; i < FIBER_PEAKS - 1; i++) {
        const int iSpacing = std::abs(Position[i + 1] - Position[i]);
        // Sorted peaks at 300 and 425 are 125 samples apart, 5.0 m, so the result is 300 - 22 =
        // 278. A spacing of 138 gives 5.52 m and fails.
        if (iSpacing * kMetresPerSample - kTestFibreMetres < kPairTolerance && Position[i] != 0)
            return Position[i] - kConnectorToStart;
    }
    return 0;
}
