#include "app/mainboard/mainboard_records.h"

RecordedStep MainBoardStep(const char *strId)
{
    RecordedStep Step;
    Step.id = strId;
    Step.started_us = RecordNowUs();
    return Step;
}

MeasurementLimit VoltagePointLimit(const char *strName, float fLow, float fHigh)
{
    MeasurementLimit Standard;
    Standard.low = RecordFloat(fLow);
    Standard.high = RecordFloat(fHigh);
    return RecordLimit("mb.voltage", strName, Standard);
}

void RecordJudgedStep(RecordedStep &Step, const char *strText)
{
    Step.outcome = StepOutcome::Pass;
    for (const RecordedMeasurement &Measurement : Step.measurements)
        if (Measurement.outcome == StepOutcome::Fail)
            Step.outcome = StepOutcome::Fail;
    if (strText != nullptr)
        Step.text = strText;
    RecordStep(Step);
}

void RecordAutoSummary(uint64_t ulStartedUs, bool bVoltage, bool bEeprom, bool bUsb, bool bDdr,
                       bool bAdc, bool bSdcard)
{
    RecordedStep Step = MainBoardStep("mb.auto");
    Step.started_us = ulStartedUs;
    Step.measurements = {FlagReading("voltage", bVoltage), FlagReading("eeprom", bEeprom),
                         FlagReading("usb", bUsb),         FlagReading("ddr", bDdr),
                         FlagReading("adc", bAdc),         FlagReading("sdcard", bSdcard)};
    RecordJudgedStep(Step, nullptr);
}
