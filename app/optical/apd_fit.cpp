/*
 * Turns the breakdown samples into a line and stores it. GetApdCoefficient works on a copy of the
 * record: Polyfit draws the line, WorstSample finds the sample farthest from it, RemoveSample
 * takes that one out, and the cycle repeats until the rest fit or the removals run out. StoreFit
 * then changes the tuning record and saves it, whether or not the fit is reported a success.
 */
#include "app/optical/apd_fit.h"

#include "app/optical/fct_log.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/frm_apdadj_setinfo.h"

#include <cmath>
#include <cstdio>

namespace
{

// Fewer samples never change the record; more than the second count make
// a fit worth reporting a success.
constexpr int kFewestToStore = 10;
constexpr int kFewestForSuccess = 16;
constexpr float kOutlierCodes = 8.0f;
// From 16 samples, the fewest for a success, this many removals would leave two.
constexpr int kMostRemovals = 14;

// The index of the sample farthest from the line (the first of equals)
// and its distance, code from the line minus code measured.
int WorstSample(const APD_BREAK_PARA &fit, float fK, float fB, float *pfDelta)
{
    int iWorst = 0;
    float fWorst = 0.0f;
    // If no distance exceeds this, index 0 and a distance of 0 are returned, which the caller
    // takes as a line that fits.
    float fLargest = 1e-7f;
    for (int i = 0; i < fit.iNum; i++) {
        const float fDelta = (fit.fTemp[i] * fK + fB) - fit.iVolt[i];
        printf("delta = %5.2f, ApdBreakVoltage = 0x%x, %d, fTempValue = %f\r\n", fDelta,
               fit.iVolt[i], fit.iVolt[i], fit.fTemp[i]);
        // Sizes are compared but the sign is kept: distances of 3, -9 and 9 give index 1 and -9.
        if (std::fabs(fDelta) > fLargest) {
            fLargest = std::fabs(fDelta);
            fWorst = fDelta;
            iWorst = i;
        }
    }
    printf("Num = %d, max_delta = %f \r\n", iWorst, fWorst);
    *pfDelta = fWorst;
    return iWorst;
}

void RemoveSample(APD_BREAK_PARA *p, int iIndex)
{
    // Closes the gap by shifting, so the samples stay in temperature order.
    for (int i = iIndex; i < p->iNum - 1; i++) {
        p->iVolt[i] = p->iVolt[i + 1];
        p->fTemp[i] = p->fTemp[i + 1];
    }
    p->iNum--;
}

// Fits `*pFit`, removing outliers; true when the line holds every sample
// left within 14 removals. `*piRemoved` counts the removals.
bool FitWithoutOutliers(float *pk, float *pb, APD_BREAK_PARA *pFit, int *piRemoved)
{
    Polyfit(pk, pb, pFit);
    for (*piRemoved = 0;;) {
        float fDelta = 0.0f;
        const int iWorst = WorstSample(*pFit, *pk, *pb, &fDelta);
        // A distance of exactly 8 codes already counts as an outlier.
        if (fDelta > -kOutlierCodes && fDelta < kOutlierCodes)
            return true;
        RemoveSample(pFit, iWorst);
        // The line is refitted after each removal because an outlier pulls it towards itself;
        // samples that looked far off may fit once it is gone.
        Polyfit(pk, pb, pFit);
        if (++*piRemoved == kMostRemovals)
            return false;
    }
}

void StoreFit(float fK, float fB)
{
    ChangeOpmTunning(BreakCodeFromFit(fB), 0.0f, fK);
    SaveOpmTunning();
    puts("SaveOpmTunning Over!\r");
}

} // namespace

unsigned short BreakCodeFromFit(float fB)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // gives 0.
    if (!(fB >= 0.0f) || std::isinf(fB))
        return 0;
    // Reduced before the cast, since converting a float outside the target's range is undefined.
    // 2100.7 gives 2100, and 65540.9 gives 4.
    return static_cast<unsigned short>(std::fmod(std::trunc(fB), 65536.0f));
}

void Polyfit(float *pk, float *pb, APD_BREAK_PARA *p)
{
    const U16 n = static_cast<U16>(p->iNum);
    if (n == 0) {
        printf("ERROR! Element is too little! \r\n ");
        return;
    }
    float fSumX = 0.0f;
    float fSumY = 0.0f;
    for (U16 i = 0; i < n; i++) {
        printf("i = %d, fTemp = %5.2f, iVolt = %d\r\n", i, p->fTemp[i], p->iVolt[i]);
        fSumX += p->fTemp[i];
        fSumY += p->iVolt[i];
    }
    const float fAveX = fSumX / n;
    const float fAveY = fSumY / n;
    // Sums of deviations from the averages. For 2000, 2050 and 2100 at 20, 30 and 40 degrees the
    // averages are 30 and 2050, fSxx is 200 and fSxy 1000, so k = 5 and b = 2050 - 5 x 30 = 1900.
    float fSxx = 0.0f;
    float fSxy = 0.0f;
    for (U16 i = 0; i < n; i++) {
        fSxx += (p->fTemp[i] - fAveX) * (p->fTemp[i] - fAveX);
        fSxy += (p->fTemp[i] - fAveX) * (p->iVolt[i] - fAveY);
    }
    *pk = fSxy / fSxx;
    *pb = fAveY - *pk * fAveX;
    printf("fSumx = %5.2f, fSumy = %5.2f\r\n", fSxx, fSxy);
    printf("k = %5.3f, b = %5.1f ,fAveX = %5.2f, fAveY = %5.2f\r\n ", *pk, *pb, fAveX, fAveY);
}

void GetApdCoefficient(float *pk, float *pb, APD_BREAK_PARA *p)
{
    char strText[200];
    if (p->iNum < kFewestToStore) {
        printf("Num = %d, GetApdCoefficient Failed!\r\n", p->iNum);
        snprintf(strText, sizeof(strText), "Num = %d, GetApdCoefficient Failed!", p->iNum);
        FrmApdAdjSetInfo2(strText);
        FCT_LOG(strText);
        return;
    }
    // Removals must not reach the caller's record, which the calibration still uses for its curve,
    // its count and its test for new temperatures.
    APD_BREAK_PARA fit = *p;
    int iRemoved = 0;
    // The fit comes first so that k and b are set whatever the count. The count tested is that of
    // the samples measured: 18 with 3 removed can still be a success.
    const bool bSuccess =
        FitWithoutOutliers(pk, pb, &fit, &iRemoved) && p->iNum >= kFewestForSuccess;
    if (bSuccess) {
        // The exclamation mark is the full-width one of the GBK console.
        printf("TempNum = %d, DelNum = %d ,GetApdCoefficient Success\xa3\xa1\r\n", p->iNum,
               iRemoved);
        StoreFit(*pk, *pb);
        snprintf(strText, sizeof(strText),
                 "TempNum = %d, DelNum = %d , k = %f, b = %f,  SaveOpmTunning Over!   "
                 "GetApdCoefficient Success!",
                 p->iNum, iRemoved, *pk, *pb);
    } else {
        printf("TempNum = %d, DelNum = %d, GetApdCoefficient Failed!\r\n", p->iNum, iRemoved);
        StoreFit(*pk, *pb);
        snprintf(strText, sizeof(strText),
                 "TempNum = %d, DelNum = %d,  k = %f, b = %f,  SaveOpmTunning Over!  "
                 "GetApdCoefficient Failed!",
                 p->iNum, iRemoved, *pk, *pb);
    }
    // Gets the full record together with the number of samples the line was finally fitted to.
    RecordApdCalibration(*p, *pk, *pb, fit.iNum, bSuccess, strText);
    FrmApdAdjSetInfo2(strText);
    FCT_LOG(strText);
    printf("k = %f, b = %f\n", *pk, *pb);
    puts("---------free pApd_Para-----------");
}
