/*
 * Runs two groups of hardware checks and reports each to the panel and the test records. The
 * voltage check writes one supply setting, waits, then reads and judges three points into one
 * recorded step. Each channel test starts from a reloaded FPGA, sets up the receiver and compares
 * averaged samples with one threshold while the stimulus alternates. The four channel modes share
 * one signal-chain step: ChnnelMode1 begins it, and an attenuator failure or the 6307 verdict
 * finishes it, so ChnnelMode1 has to run first and ChnnelMode4 last.
 */
#include "app/windows/opm_fct_checks.h"

#include "app/optical/acquisition.h"
#include "app/optical/fixture_link.h"
#include "app/optical/fpga_load.h"
#include "app/optical/opm_adjust.h"
#include "app/optical/optical_records.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "app/windows/frm_opm_view.h"
#include "gui/thread.h"

#include <cstdio>
#include <cstring>

namespace
{

// The voltage check's readings (elements 1 to 3); every check presets all
// 43 to 99.99999, which a reading the fixture does not deliver keeps.
F32 fadcValue[43];

// The limits are single-precision constants; they are made from their bit
// patterns so that a reading exactly on a limit compares as on the bench.
F32 FloatFromBits(uint32_t uiBits)
{
    // Copying the bytes keeps the pattern exact, with no decimal rounding: 0x3F804CE7 becomes
    // about 1.00235 and 0x3F8DCE42 about 1.10786, the window for TP18.
    F32 fValue;
    memcpy(&fValue, &uiBits, sizeof(fValue));
    return fValue;
}

struct SupplyPoint {
    int iLine; // also the index into fadcValue
    AdcChanel Channel;
    const char *strName;
    uint32_t uiLowerBits, uiUpperBits;
};

// The channel codes are the fixture's numbers for these module points
// under GET_ZHIJU_ADC_VALUE.
const SupplyPoint kSupplyPoints[] = {
    {1, static_cast<AdcChanel>(14), "TP18", 0x3F804CE7, 0x3F8DCE42},
    {2, static_cast<AdcChanel>(21), "TP16", 0x3F7C509D, 0x3F8B6FEB},
    {3, static_cast<AdcChanel>(28), "TP17", 0x3F7C50AC, 0x3F8B6FF3},
};

// Lies far above all three upper limits, which are near 1.1, so a point without a reading cannot
// look like a good one.
constexpr F32 kMissingReading = 99.99999f;
constexpr unsigned int kVddCheckCode = 0x2F8;
constexpr unsigned long kVddSettleMs = 500;

struct ReceiverChannel {
    OPMChannelLine Line;
    unsigned int uiSelector; // front-amplifier register value
    CommandList Select;
    // Only this many entries of Final are sent. Rows with one command leave the second entry
    // zero-initialised, and it must not go out as a command.
    int iFinalCount;
    CommandList Final[2]; // sent at the end, in order
    const char *strHighFormat, *strLowFormat, *strFail, *strSuccess;
};

// ChannelMode and ChnnelMode1 index this table by channel line, so the rows must stay in the order
// of the OPMChannelLine values.
const ReceiverChannel kChannels[OPM_CHANNEL_COUNT] = {
    {OPM_CHANNEL_6300,
     0x6000,
     CHANNEL_6300,
     1,
     {VOLTAGE_0},
     "6300channel: DAC = 1  ADC = %d, time = %d ",
     "6300channel: DAC = 0  ADC = %d, time = %d ",
     "6300channel: fail!!! ",
     "6300channel: success!!! "},
    {OPM_CHANNEL_6301,
     0x6001,
     CHANNEL_6301,
     1,
     {VOLTAGE_0},
     "6301channel: DAC = 1  ADC = %d, time = %d ",
     "6301channel: DAC = 0  ADC = %d, time = %d ",
     "6301channel: fail!!!",
     "6301channel: success!!!"},
    {OPM_CHANNEL_6303,
     0x6003,
     CHANNEL_6303,
     1,
     {VOLTAGE_1},
     "6303channel: DAC = 1  ADC = %d, time = %d ",
     "6303channel: DAC = 0  ADC = %d, time = %d ",
     "6303channel: fail!!!",
     "6303channel: success!!!"},
    {OPM_CHANNEL_6307,
     0x6007,
     CHANNEL_6307,
     2,
     {VOLTAGE_0, CHANNEL_6300},
     "6307channel: DAC = 1  ADC = %d, time = %d ",
     "6307channel: DAC = 0  ADC = %d, time = %d ",
     "6307channel: fail!!!",
     "6307channel: success!!!"},
};

constexpr unsigned long kReloadPauseMs = 200;
constexpr unsigned long kStimulusPauseMs = 10;
constexpr unsigned long kCyclePauseMs = 100;
constexpr int kCycles = 10;
constexpr U16 kSamplesPerCycle = 10;
// A mean of exactly this passes in both stimulus states.
constexpr unsigned int kThreshold = 50000;

const OPM_ACQ_TIMING kCycleTiming = {10, 10, 10};

void SetUpReceiver(unsigned int uiSelector)
{
    // Only the value for 0x3000000A differs between channels; the other ten writes are common to
    // all four.
    const OPM_SETUP_WRITE Writes[] = {
        {0x30000002, 0x7F8, 10}, {0x3000000A, uiSelector, 10}, {0x3000000C, 0x140, 10},
        {0x30000030, 8, 1},      {0x30000032, 0x20, 10},       {0x30000024, 0, 1},
        {0x30000022, 0, 1},      {0x3000001A, 0x10, 1},        {0x3000001C, 0, 1},
        {0x3000001E, 1, 1},      {0x30000020, 0x400, 1},
    };
    OPMWriteSetup(Writes, sizeof(Writes) / sizeof(Writes[0]));
}

void ReloadFpga()
{
    fpga_init(cFpgaFileName);
    MsecSleep(kReloadPauseMs);
}

void SendFinalCommands(const ReceiverChannel &Channel)
{
    for (int i = 0; i < Channel.iFinalCount; i++)
        OPMSetDacChnnel(Channel.Final[i], ADCRANGE_2560MV);
}

// Steps 2 on of a channel test (the FPGA is fresh): ten cycles alternating
// the stimulus, high first. An acquisition the FPGA never reports fails
// the channel like a wrong level would.
void TestChannel(const ReceiverChannel &Channel)
{
    SetUpReceiver(Channel.uiSelector);
    OPMSetDacChnnel(Channel.Select, ADCRANGE_2560MV);
    OPMSetDacChnnel(VOLTAGE_0, ADCRANGE_2560MV);
    MsecSleep(kStimulusPauseMs);
    unsigned int uiLastMean = 0;
    // t counts down from an even number, so 10, 8, 6, 4 and 2 drive high and 9, 7, 5, 3 and 1
    // drive low. An odd kCycles would start low.
    for (int t = kCycles; t >= 1; t--) {
        const bool bHigh = t % 2 == 0;
        OPMSetDacChnnel(bHigh ? VOLTAGE_0 : VOLTAGE_1, ADCRANGE_2560MV);
        MsecSleep(kStimulusPauseMs);
        UINT16 usSamples[kSamplesPerCycle];
        const bool bAcquired = OPMAcquire(kCycleTiming, usSamples, kSamplesPerCycle) == OPM_OK;
        // The first word is not a sample of this cycle.
        usSamples[0] = usSamples[1];
        // Ten 16-bit samples add up to at most 655350, so the sum cannot overflow. The second word
        // counts twice, standing in for the first: a first word of 0 and nine of 50000 give a mean
        // of 50000, not 45000.
        unsigned int uiSum = 0;
        for (UINT16 usSample : usSamples)
            uiSum += usSample;
        // The division drops the fraction before the comparison: a sum of 500009 gives 50000 and
        // passes in either state, while 499999 gives 49999 and fails a high cycle.
        const unsigned int uiMean = uiSum / kSamplesPerCycle;
        const bool bPassed = bAcquired && (bHigh ? uiMean >= kThreshold : uiMean <= kThreshold);
        // The first bad cycle ends the test, but the final commands still go out. The cycle number
        // reported with the failure is 10 to 1; success reports 0.
        if (!bPassed) {
            SendFinalCommands(Channel);
            SignalChainChannel(Channel.Line, false, uiMean, t);
            if (Channel.Line == OPM_CHANNEL_6307)
                SignalChainFinish(Channel.strFail);
            OPMShowChannelVerdict(Channel.Line, Channel.strFail, false);
            return;
        }
        // After a full run this holds the mean of cycle 1, a low one, and that is the value
        // recorded for a passing channel.
        uiLastMean = uiMean;
        char strCycle[64];
        snprintf(strCycle, sizeof(strCycle), bHigh ? Channel.strHighFormat : Channel.strLowFormat,
                 static_cast<int>(uiMean), t);
        OPMShowChannelLine(Channel.Line, strCycle);
        OPMWriteReg(OPM_ACQ_CTRL_REG, 0);
        MsecSleep(kCyclePauseMs);
    }
    SendFinalCommands(Channel);
    SignalChainChannel(Channel.Line, true, uiLastMean, 0);
    // The last channel's verdict ends the signal chain's step.
    if (Channel.Line == OPM_CHANNEL_6307)
        SignalChainFinish(Channel.strSuccess);
    OPMShowChannelVerdict(Channel.Line, Channel.strSuccess, true);
}

// The return value says only that the test ran. A failed channel also gives 0 and shows up in the
// signal-chain record and the panel verdict.
int ChannelMode(OPMChannelLine Line)
{
    ReloadFpga();
    TestChannel(kChannels[Line]);
    return 0;
}

} // namespace

S32 OPMFCTShow(void)
{
    for (F32 &fValue : fadcValue)
        fValue = kMissingReading;
    RecordedStep Step = BeginStep("opm.voltage");
    OPMWriteReg(OPM_VDD_REG, kVddCheckCode);
    MsecSleep(kVddSettleMs);
    S32 iStatus = OPM_OK;
    // Each pass overwrites iStatus, and a reading outside its limits does not change it.
    for (const SupplyPoint &Point : kSupplyPoints) {
        F32 &fValue = fadcValue[Point.iLine];
        iStatus = OPMGetZhijuAdcValue(Point.Channel, ADCRANGE_2560MV, &fValue, nullptr,
                                      GET_ZHIJU_ADC_VALUE, 6);
        const MeasurementLimit Limit =
            WindowLimit("opm.voltage", Point.strName, FloatFromBits(Point.uiLowerBits),
                        FloatFromBits(Point.uiUpperBits));
        // The same Limit decides the panel line and goes into the record, so the two cannot
        // disagree.
        const bool bPassed = Limit.Passes(fValue);
        Step.measurements.push_back(JudgedReading(Point.strName, fValue, "V", Limit));
        // Recorded before the last point shows, the check's last verdict.
        if (&Point == &kSupplyPoints[sizeof kSupplyPoints / sizeof kSupplyPoints[0] - 1]) {
            Step.outcome = OutcomeOf(Step.measurements);
            RecordStep(Step);
        }
        char strLine[64];
        snprintf(strLine, sizeof(strLine), " %s  %s:  %7.5fV  ", bPassed ? "OK" : "F.",
                 Point.strName, static_cast<double>(fValue));
        OPMShowDataLine(Point.iLine, strLine, bPassed);
    }
    OPMResetDataLineFonts();
    return iStatus;
}

int ChnnelMode1(void)
{
    SignalChainBegin();
    // Reloaded once, ahead of the attenuator adjustment. TestChannel is called directly below
    // because ChannelMode would reload the FPGA again after the adjustment.
    ReloadFpga();
    OPMShowResultPanel();
    OPMShowAdjustLine("Adjust Att0......");
    // A failure here skips Att1 and the 6300 test, so both attenuators are reported as not
    // adjusted.
    if (OPMFCTAdjustAtt0(WAVE_LEN_1310) < 0) {
        SignalChainAttenuators(false, false);
        SignalChainFinish("Adjust Att0 fail!!! Signal chain test failure!!!");
        OPMShowAdjustLine("Adjust Att0 fail!!! Signal chain test failure!!!");
        return -1;
    }
    OPMShowAdjustLine("Adjust Att1......");
    if (OPMFCTAdjustAtt1(WAVE_LEN_1310) < 0) {
        SignalChainAttenuators(true, false);
        SignalChainFinish("Adjust Att1 fail!!! Signal chain test failure!!!");
        OPMShowAdjustLine("Adjust Att1 fail!!! Signal chain test failure!!!");
        return -1;
    }
    SignalChainAttenuators(true, true);
    OPMShowAdjustLine("Adjust Att0&Att1 success......");
    TestChannel(kChannels[OPM_CHANNEL_6300]);
    return 0;
}

int ChnnelMode2(void)
{
    return ChannelMode(OPM_CHANNEL_6301);
}
int ChnnelMode3(void)
{
    return ChannelMode(OPM_CHANNEL_6303);
}
int ChnnelMode4(void)
{
    return ChannelMode(OPM_CHANNEL_6307);
}
