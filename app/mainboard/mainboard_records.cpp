/*
 * Completes steps from their readings: the outcome is derived from the measurements, so these must
 * be in place before RecordJudgedStep is called. The automatic run's summary takes the same path,
 * with its flags as readings.
 */
#include "app/mainboard/mainboard_records.h"

void RecordJudgedStep(RecordedStep &Step, const char *strText)
{
    Step.outcome = OutcomeOf(Step.measurements);
    // A null text leaves the step's own text as it is.
    if (strText != nullptr)
        Step.text = strText;
    RecordStep(Step);
}

void RecordAutoSummary(uint64_t ulStartedUs, bool bVoltage, bool bEeprom, bool bUsb, bool bDdr,
                       bool bAdc, bool bSdcard)
{
    RecordedStep Step = BeginStep("mb.auto");
    Step.started_us = ulStartedUs;
    Step.measurements = {FlagReading("voltage", bVoltage), FlagReading("eeprom", bEeprom),
                         FlagReading("usb", bUsb),         FlagReading("ddr", bDdr),
                         FlagReading("adc", bAdc),         FlagReading("sdcard", bSdcard)};
    RecordJudgedStep(Step, nullptr);
}
