/*
 * Computes means, maxima and a tolerance comparison, and sorts integers in place, all on the
 * caller's data and without keeping state. The averages and searches share one guard against
 * missing or empty arrays; the sort has its own.
 */
#include "app/optical/numeric.h"

namespace
{

constexpr float kMaxSearchFloor = -1000.0f;

bool HasSamples(const void *pSignal, int iSignalLength)
{
    return pSignal != nullptr && iSignalLength > 0;
}

} // namespace

float Abs(float x)
{
    return x > 0 ? x : -x;
}

int IsEqual(float a, float b, float tol)
{
    // The tolerance is inclusive. A NaN on either side fails both comparisons and ends as -1.
    if (Abs(a - b) <= tol)
        return 0;
    return a > b ? 1 : -1;
}

unsigned short GetMeanUint16(UINT16 *pSignal, int iSignalLength)
{
    if (!HasSamples(pSignal, iSignalLength))
        return 0;
    // The 32-bit sum holds up to 65537 samples of 65535 before it would wrap.
    uint32_t uiSum = 0;
    for (int i = 0; i < iSignalLength; i++)
        uiSum += pSignal[i];
    return static_cast<unsigned short>(uiSum / static_cast<uint32_t>(iSignalLength));
}

float GetMeanFloat(float *pSignal, int iSignalLength)
{
    if (!HasSamples(pSignal, iSignalLength))
        return 0.0f;
    float fSum = 0.0f;
    for (int i = 0; i < iSignalLength; i++)
        fSum += pSignal[i];
    return fSum / static_cast<float>(iSignalLength);
}

float GetMaxFloat(float *pSignal, int iSignalLength)
{
    float fMax = kMaxSearchFloor;
    if (!HasSamples(pSignal, iSignalLength))
        return fMax;
    for (int i = 0; i < iSignalLength; i++) {
        if (pSignal[i] > fMax)
            fMax = pSignal[i];
    }
    return fMax;
}

int GetMaxIndexFloat(float *pSignal, int iSignalLength)
{
    int iIndex = 0;
    if (!HasSamples(pSignal, iSignalLength))
        return iIndex;
    // Starting at 0.0 with a strict comparison keeps samples that FindReflectionPeaks has cleared
    // from winning, and the first of equal maxima stays. A result of 0 can therefore mean a peak
    // at index 0 or no positive sample.
    float fMax = 0.0f;
    for (int i = 0; i < iSignalLength; i++) {
        if (pSignal[i] > fMax) {
            fMax = pSignal[i];
            iIndex = i;
        }
    }
    return iIndex;
}

void bubble_sort(int *a, int n)
{
    if (a == nullptr || n < 2)
        return;
    for (int iPass = 0; iPass < n - 1; iPass++) {
        // Each pass moves the largest remaining value to the end, so the next can stop one
        // earlier: {5, 0, 3} is {0, 3, 5} after the first pass.
        for (int i = 0; i < n - 1 - iPass; i++) {
            if (a[i] > a[i + 1]) {
                const int iTemp = a[i];
                a[i] = a[i + 1];
                a[i + 1] = iTemp;
            }
        }
    }
}
