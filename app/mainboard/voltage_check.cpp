/*
 * Walks the table of test points in order: each point is read through the fixture, judged against
 * its limits, added to the step and shown. The table index also selects the slot in fadcValue and
 * the result line, so reordering the table changes what both hold. Register writes before the
 * first point and before the last two are each followed by a pause, and the step is recorded once,
 * in the final round.
 */
#include "app/mainboard/voltage_check.h"

#include "app/optical/ctrlout_register.h"
#include "app/mainboard/mainboard_records.h"
#include "app/mainboard/mainboard_results.h"
#include "app/mainboard/mainboard_view.h"
#include "app/optical/fixture_link.h"
#include "app/optical/opm_registers.h"
#include "gui/thread.h"

#include <cstdio>
#include <cstring>

namespace
{

// Lies far above every standard window, so a point whose read delivers nothing fails them instead
// of passing on an older reading.
constexpr float kNotRead = 99.99999f;
constexpr unsigned int kSupplyEnableReg = 0x30000014u;
constexpr unsigned int kSupplyEnableValue = 0x0870;
// Bits 0 and 1 of register 0x30000002 are off for the last two points.
constexpr unsigned int kLastPointsClear = 0x0003;
// A table index, not a count: entries 11 and 12, shown as TP36 and TP68, are the last two.
constexpr int kLastPointsFrom = 11;

struct TestPoint {
    AdcChanel Channel;
    const char *strName; // what the operator sees
    float fLow, fHigh;   // both excluded: the standard window, unless the limits file moves it
};

// An added point needs a free result line, of which there are 20, and a slot in fadcValue, which
// has 43.
const TestPoint kTestPoints[] = {
    {ADC_VSYS_TP97, "TP97", 1.0190907f, 1.1263633f},
    {ADC_VSYS_1V8_TP103, "TP103", 0.972515f, 1.0748849f},
    {ADC_VSYSIO_3V3_TP109, "TP109", 1.0023469f, 1.107857f},
    {ADC_ARM_1V0_TP105, "TP105", 0.95f, 1.05f},
    {ADC_VSYS_5V_TP107, "TP107", 0.9831484f, 1.0866376f},
    {ADC_OPM_PWR_5V_TP113, "TP113", 0.9831484f, 1.0866376f},
    {ADC_FPGA_CORE_1V2_TP100, "TP100", 0.953115f, 1.0534428f},
    {ADC_ADC_3V_TP99, "TP99", 0.9625875f, 1.0639124f},
    {ADC_MCU_3V3_TP127, "TP57", 1.0023469f, 1.107857f},
    {ADC_VSYSIO_SD_3V3_TP24, "TP24", 1.0023469f, 1.107857f},
    {ADC_OPM_7V_TP114, "TP114", 0.933732f, 1.1412281f},
    {ADC_5V_A1, "TP36", 0.933732f, 1.1412281f},
    {ADC_3_3V_A_TP14, "TP68", 0.933732f, 1.1412281f},
};

} // namespace

S32 MainBoardFCTShow()
{
    for (float &fValue : fadcValue)
        fValue = kNotRead;
    MainBoardShowDataFrame();
    OPMWriteReg(kSupplyEnableReg, kSupplyEnableValue);
    // Gives the register write 30 ms to take effect before the first point is read.
    MsecSleep(30);
    ValFlag = 0;

    S32 iResult = 0;
    RecordedStep Step = BeginStep("mb.voltage");
    constexpr int kPoints = static_cast<int>(sizeof kTestPoints / sizeof kTestPoints[0]);
    for (int iLine = 0; iLine < kPoints; iLine++) {
        if (iLine == kLastPointsFrom) {
            UpdateCtrlOutReg(kLastPointsClear, 0, 1, nullptr);
            MsecSleep(30);
        }
        const TestPoint &Point = kTestPoints[iLine];
        float &fValue = fadcValue[iLine];
        // A failing status does not end the loop: the value is judged and shown all the same, and
        // the next round replaces the status.
        iResult = OPMGetZhijuAdcValue(Point.Channel, ADCRANGE_2560MV, &fValue, nullptr,
                                      GET_ZHIJU_ADC_VALUE, 6);
        const MeasurementLimit Limit =
            WindowLimit("mb.voltage", Point.strName, Point.fLow, Point.fHigh);
        const bool bPass = Limit.Passes(fValue);
        Step.measurements.push_back(JudgedReading(Point.strName, fValue, "V", Limit));
        if (bPass)
            ValFlag++;
        char strLine[64];
        // Five-character names take one blank less before the value.
        snprintf(strLine, sizeof strLine,
                 strlen(Point.strName) == 5 ? " %s  %s:  %7.5fV  " : " %s  %s:   %7.5fV  ",
                 bPass ? "OK" : "F.", Point.strName, static_cast<double>(fValue));
        // Recorded before the last point shows, the check's last verdict.
        if (iLine == kPoints - 1)
            RecordJudgedStep(Step, nullptr);
        MainBoardShowResultLine(iLine, strLine, bPass ? ResultFont::Pass : ResultFont::Fail);
    }
    return iResult;
}
