/*
 * Builds the recorded steps of the optical procedures and hands them to RecordStep. Tunings and
 * the APD calibration read the stored record back from the driver and compare it with the working
 * copy, so they must be recorded after the save. The signal chain is gathered over several calls
 * in one shared, mutex-guarded step: begin, attenuators, channels, finish. Path check and
 * deviation are written in a single call from their arguments, the path check also using the
 * shared last figure.
 */
#include "app/optical/optical_records.h"

#include "app/optical/light_road.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "platform/platform.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unistd.h>

// NaN stands for "nothing measured"; RecordPathCheck tests for it before judging the figure.
float fLastPathFigure = NAN;

namespace
{

// The stored record as the driver reads it back, apart from the working copy.
bool ReadBackTunning(OPM_TUNING &Stored)
{
    // Reading begins at position 0, where SaveOpmTunning puts the record.
    plat_lseek(opticFD, 0, SEEK_SET);
    return plat_read(opticFD, &Stored, sizeof(Stored)) == static_cast<ssize_t>(sizeof(Stored));
}

// The record's fields a tuning stores, in the record and in the copy read back.
const uint32_t *TunedCodes(const OPM_TUNING &Record, const char *strField)
{
    // The name picks the field, and the caller's count must fit it: the supply codes have four
    // entries.
    if (strcmp(strField, "iVddValue") == 0)
        return Record.iVddValue;
    if (strcmp(strField, "iApdVoltageSet") == 0)
        return Record.iApdVoltageSet;
    if (strcmp(strField, "iAtt0") == 0)
        return &Record.iAtt0;
    // Reached for any other name. An attenuator code is a single value, so index 0 is the one
    // valid index here and for iAtt0.
    return &Record.iAtt1;
}

// A limit whose two ends are the same value, both included, so that a single number passes.
MeasurementLimit Exactly(double value)
{
    MeasurementLimit Limit;
    Limit.low = Limit.high = value;
    Limit.low_inclusive = Limit.high_inclusive = true;
    return Limit;
}

// The step under construction, kept between the calls of one signal chain run; the mutex guards
// the other members.
struct SignalChain {
    std::mutex mutex;
    RecordedStep Step;
    RecordJson Cycles;
};

SignalChain &Chain()
{
    // Built at the first call, which the language makes safe between threads, so it does not
    // depend on the start-up order of other globals.
    static SignalChain chain;
    return chain;
}

} // namespace

// Compares the codes in the working record with those the driver returns, entry by entry, and adds
// the readings reached. The tuning must have saved its record before this call.
void RecordTuning(const TuningRecord &Tuning)
{
    RecordedStep Step = BeginStep(Tuning.strStep);
    Step.started_us = Tuning.ulStartedUs;
    // A stop is looked at first, so a stopped run is filed as information even when its result is
    // an error code. Neither case compares codes.
    if (Tuning.bStopped || Tuning.iResult != OPM_OK) {
        Step.outcome = Tuning.bStopped ? StepOutcome::Info : StepOutcome::Fail;
        Step.text = Tuning.bStopped ? "Stop" : "status " + std::to_string(Tuning.iResult);
        RecordStep(Step);
        return;
    }
    OPM_TUNING Stored = {};
    const bool bRead = ReadBackTunning(Stored);
    const uint32_t *pWritten = TunedCodes(*pOpmTunning, Tuning.strField);
    const uint32_t *pRead = TunedCodes(Stored, Tuning.strField);
    RecordJson Written = RecordJson::array(), ReadBack = RecordJson::array();
    // Starting from the read's success makes a failed read fail the step even if there are no
    // codes to compare.
    bool bEqual = bRead;
    for (int i = 0; i < Tuning.iCount; i++) {
        const bool bSame = bRead && pRead[i] == pWritten[i];
        bEqual = bEqual && bSame;
        Written.push_back(pWritten[i]);
        // A null in the data tells a code that could not be read from one read back as 0.
        ReadBack.push_back(bRead ? RecordJson(pRead[i]) : RecordJson(nullptr));
        RecordedMeasurement Code =
            InfoReading(std::string(Tuning.strField) + "[" + std::to_string(i) + "]",
                        static_cast<double>(pWritten[i]), "code");
        // The limit is the code read back. After a failed read it is -1, which no unsigned code
        // can equal, so the limit agrees with the failed outcome.
        Code.limit = Exactly(bRead ? pRead[i] : -1.0);
        Code.outcome = bSame ? StepOutcome::Pass : StepOutcome::Fail;
        Step.measurements.push_back(Code);
    }
    for (int i = 0; i < Tuning.iCount; i++)
        Step.measurements.push_back(InfoReading("reading[" + std::to_string(i) + "]",
                                                RecordFloat(Tuning.pResults[i].adc), "V"));
    Step.outcome = bEqual ? StepOutcome::Pass : StepOutcome::Fail;
    Step.data = {{"written", Written}, {"read_back", ReadBack}, {"equal", bEqual}};
    RecordStep(Step);
}

// Starts a fresh step, dropping whatever an earlier run had gathered; it has to come before the
// other signal chain calls.
void SignalChainBegin()
{
    SignalChain &chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    chain.Step = BeginStep("opm.signal_chain");
    chain.Cycles = RecordJson::object();
}

// The second attenuator's flag is added only when the first one succeeded; otherwise the step
// holds att0 alone.
void SignalChainAttenuators(bool bAtt0, bool bAtt1)
{
    SignalChain &chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    chain.Step.measurements.push_back(FlagReading("att0", bAtt0));
    if (bAtt0)
        chain.Step.measurements.push_back(FlagReading("att1", bAtt1));
}

// Channels are counted from 0 but named from 1: iChannel 0 is filed as "ch1". The failed cycle is
// used only when the channel did not pass.
void SignalChainChannel(int iChannel, bool bPassed, unsigned int uiLastMean, int iFailedCycle)
{
    SignalChain &chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    const std::string strName = "ch" + std::to_string(iChannel + 1);
    RecordedMeasurement Mean = InfoReading(strName, uiLastMean, "count");
    Mean.outcome = bPassed ? StepOutcome::Pass : StepOutcome::Fail;
    if (!bPassed)
        Mean.text = "failed at cycle " + std::to_string(iFailedCycle);
    chain.Step.measurements.push_back(Mean);
}

// Copies the step while holding the lock and completes and writes the copy after releasing it, so
// the record's writing does not hold up the other chain calls. The outcome is drawn from the
// measurements gathered so far.
void SignalChainFinish(const char *strText)
{
    SignalChain &chain = Chain();
    RecordedStep Step;
    {
        std::lock_guard<std::mutex> lock(chain.mutex);
        Step = chain.Step;
    }
    Step.outcome = OutcomeOf(Step.measurements);
    if (strText != nullptr)
        Step.text = strText;
    RecordStep(Step);
}

// Files the step as path.1310 for that wavelength and as path.1550 for any other value.
void RecordPathCheck(OTDRWaveLen WaveLen, uint64_t ulStartedUs, S32 iResult, const char *strText)
{
    RecordedStep Step = BeginStep(WaveLen == WAVE_LEN_1310 ? "path.1310" : "path.1550");
    Step.started_us = ulStartedUs;
    MeasurementLimit Figure;
    // Only a lower bound is set: a figure equal to it is good enough, and there is no upper end.
    Figure.low = LightRoadGoodFigure(WaveLen);
    Figure.low_inclusive = true;
    RecordedMeasurement Result = InfoReading("result", iResult, "code");
    RecordedMeasurement Mean = InfoReading("figure", std::nullopt, "dB");
    Mean.limit = Figure;
    // Holds when no figure was measured: the entry then keeps its limit, has no value and counts
    // as failed.
    Mean.outcome = StepOutcome::Fail;
    if (!std::isnan(fLastPathFigure))
        Mean = JudgedReading("figure", fLastPathFigure, "dB", Figure);
    Step.measurements = {Result, Mean};
    // Success is 1 here, not OPM_OK, and the step follows this result rather than the figure's own
    // verdict.
    Step.outcome = iResult == 1 ? StepOutcome::Pass : StepOutcome::Fail;
    Step.text = strText;
    RecordStep(Step);
}

// Judges the offset in sample points and adds the same offset in metres at 0.04 m a point, so the
// lower bound of 900 points corresponds to 36 m.
void RecordDeviation(uint64_t ulStartedUs, S32 iOffset, const char *strText)
{
    RecordedStep Step = BeginStep("fiber.deviation");
    Step.started_us = ulStartedUs;
    MeasurementLimit Enough;
    Enough.low = 900;
    Enough.low_inclusive = true;
    Step.measurements = {JudgedReading("offset_point", static_cast<float>(iOffset), "code", Enough),
                         InfoReading("offset", iOffset * 0.04, "m")};
    // The first entry is the judged offset; the metres are information, so their order in the list
    // matters.
    Step.outcome = Step.measurements[0].outcome;
    Step.text = strText;
    RecordStep(Step);
}

// Files the samples, the fitted line and the working record's fields, then checks that the driver
// returns the same set points and coefficients.
void RecordApdCalibration(const APD_BREAK_PARA &Samples, float fK, float fB, int iUsed,
                          bool bSuccess, const char *strText)
{
    RecordedStep Step = BeginStep("apd.calibration");
    RecordJson Taken = RecordJson::array();
    for (int i = 0; i < Samples.iNum; i++)
        Taken.push_back(
            {{"temperature", RecordFloat(Samples.fTemp[i])}, {"apd_code", Samples.iVolt[i]}});
    OPM_TUNING Stored = {};
    const bool bRead = ReadBackTunning(Stored);
    RecordJson StoredFields = RecordJson::object();
    RecordJson SetPoints = RecordJson::array(), Coefficients = RecordJson::array();
    for (int i = 0; i < 6; i++) {
        SetPoints.push_back(pOpmTunning->iApdVoltageSet[i]);
        Coefficients.push_back(RecordFloat(pOpmTunning->fTempCoefficient[i]));
    }
    StoredFields["iApdVoltageSet"] = SetPoints;
    StoredFields["fTempCoefficient"] = Coefficients;
    StoredFields["iTemperatureSet"] = RecordFloat(pOpmTunning->iTemperatureSet);
    // The read's success is tested first, so the zero-filled copy is not compared after a failure.
    // The coefficients are compared as bytes, without a tolerance.
    const bool bEqual = bRead &&
                        memcmp(Stored.iApdVoltageSet, pOpmTunning->iApdVoltageSet,
                               sizeof(Stored.iApdVoltageSet)) == 0 &&
                        memcmp(Stored.fTempCoefficient, pOpmTunning->fTempCoefficient,
                               sizeof(Stored.fTempCoefficient)) == 0;
    Step.measurements = {InfoReading("slope", RecordFloat(fK), "code/degC"),
                         InfoReading("samples", Samples.iNum, "count")};
    for (int i = 0; i < 6; i++) {
        RecordedMeasurement SetPoint =
            InfoReading("iApdVoltageSet[" + std::to_string(i) + "]",
                        static_cast<double>(pOpmTunning->iApdVoltageSet[i]), "code");
        // As in RecordTuning, -1 marks a failed read with a limit that no code can meet.
        SetPoint.limit = Exactly(bRead ? Stored.iApdVoltageSet[i] : -1.0);
        SetPoint.outcome = bRead && Stored.iApdVoltageSet[i] == pOpmTunning->iApdVoltageSet[i]
                               ? StepOutcome::Pass
                               : StepOutcome::Fail;
        Step.measurements.push_back(SetPoint);
    }
    Step.data = {
        {"samples", Taken},
        {"fit", {{"slope", RecordFloat(fK)}, {"intercept", RecordFloat(fB)}, {"used", iUsed}}},
        {"stored", StoredFields},
        {"read_back_equal", bEqual}};
    // A good fit is not enough: the stored record must also have come back unchanged.
    Step.outcome = bSuccess && bEqual ? StepOutcome::Pass : StepOutcome::Fail;
    Step.text = strText;
    RecordStep(Step);
}
