/*
 * Runs the main-board checks behind the window's buttons, one handler per button. A typical
 * handler raises the shield, calls the check, stores the verdict in a shared flag, records a step,
 * shows the text and lowers the shield. MainBoardBtnF52_Up calls these handlers in turn and builds
 * its summary from the flags and text buffers they leave behind, so a handler that stops setting
 * its flag changes the automatic result too.
 */
#include "app/mainboard/mainboard_checks.h"

#include "app/mainboard/adc_check.h"
#include "app/mainboard/fpga_checks.h"
#include "app/mainboard/frm_mainboard.h"
#include "app/mainboard/mainboard_eeprom.h"
#include "app/mainboard/mainboard_records.h"
#include "app/mainboard/mainboard_results.h"
#include "app/mainboard/mainboard_view.h"
#include "app/mainboard/power_info.h"
#include "app/mainboard/rtc_time.h"
#include "app/mainboard/storage_checks.h"
#include "app/mainboard/visible_light.h"
#include "app/mainboard/voltage_check.h"
#include "gui/message.h"
#include "gui/thread.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <vector>

namespace
{

// The value that must be read back from the EEPROM for the check to pass.
constexpr uint32_t kEepromMarker = 13;
constexpr unsigned long kAutoPauseMsec = 30;

ResultFont FontFor(bool bPass)
{
    return bPass ? ResultFont::Pass : ResultFont::Fail;
}

// The ADC check's text for a level, or for no level at all.
void ShowAdcVerdict(RecordedStep &Step, bool bAcquired, float fResult)
{
    char strText[64];
    // AdcFlag becomes 1 only if samples were acquired and the level is inside the window; the
    // automatic run reads it later.
    AdcFlag = bAcquired && AdcLevelGood(fResult) ? 1 : 0;
    if (!bAcquired)
        snprintf(strText, sizeof strText, " not OK! no ADC data ");
    else if (AdcFlag == 1)
        snprintf(strText, sizeof strText, " OK! result = %f", static_cast<double>(fResult));
    else
        snprintf(strText, sizeof strText, " not OK! result = %f ", static_cast<double>(fResult));
    RecordedMeasurement Level = JudgedReading("adc", fResult, "V", AdcLimit());
    // Without an acquisition fResult is just the caller's starting 0, so the value is removed and
    // the failure set by hand; otherwise the record would show a measured level of 0.
    if (!bAcquired) {
        Level.value.reset();
        Level.outcome = StepOutcome::Fail;
    }
    Step.measurements = {Level, InfoReading("adc_mean", RecordFloat(Voltage0avg), "count")};
    RecordJudgedStep(Step, strText);
    MainBoardShowResult(strText, FontFor(AdcFlag == 1));
}

// The battery text, and the level read (none when the device says nothing).
void BatteryCheckText(char *strText, size_t len, std::optional<double> &Level)
{
    // There are three ways out: no device, no information, or a text with the level. Level is
    // filled in the last case alone, and the caller takes an empty Level as a failure.
    const int iFd = plat_open("/dev/p89lpc933_0", O_RDWR);
    if (iFd < 0) {
        perror("open /dev/p89lpc933_0:");
        snprintf(strText, len, "PowerDev ERROR!");
        return;
    }
    PWRINFO *pInfo = Pwr_GetInfo(iFd);
    if (pInfo == nullptr) {
        snprintf(strText, len, "PowerDev Info ERROR!");
    } else {
        BatteryText(*pInfo, strText, len);
        Level = pInfo->ucPowerLevel;
    }
    // The information block is released here; free accepts the null pointer of the error case.
    free(pInfo);
    plat_close(iFd);
}

// A step with no verdict of its own beyond whether its device answered.
void RecordTextStep(const char *strId, uint64_t ulStartedUs, const char *strText,
                    StepOutcome Outcome, std::vector<RecordedMeasurement> Measurements = {})
{
    RecordedStep Step = BeginStep(strId);
    // The step is begun after the work is done, so the caller's earlier start time is put in to
    // give the true duration.
    Step.started_us = ulStartedUs;
    Step.text = strText;
    Step.outcome = Outcome;
    Step.measurements = std::move(Measurements);
    RecordStep(Step);
}

} // namespace

int MainBoardBtnF1_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    // Cleared first so that a verdict left from an earlier run cannot count; the automatic run
    // later compares ValFlag with 13.
    ValFlag = 0;
    MainBoardFCTShow();
    MainBoardButtonReleased(MB_BTN_F1);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF2_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MsecSleep(30);
    // Begun before the pauses and the acquisition, unlike the handlers that note the start time
    // and create the step afterwards.
    RecordedStep Step = BeginStep("mb.adc");
    // The Fail font gives the waiting text its colour here; it is not a verdict.
    MainBoardShowResult("Please, wait aboult 10 sec!", ResultFont::Fail);
    MsecSleep(1000);
    float fResult = 0.0f;
    const bool bAcquired = AcquireAdcLevel(&fResult) == 0;
    if (bAcquired)
        MsecSleep(1000);
    ShowAdcVerdict(Step, bAcquired, fResult);
    MainBoardButtonReleased(MB_BTN_F2);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF3_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MainBoardButtonReleased(MB_BTN_F3);
    RecordedStep Step = BeginStep("mb.eeprom");
    uint32_t uiMarker = 0;
    const int iWritten = CheckMainBoardEeprom(&uiMarker);
    // The verdict rests on the marker read back alone.
    ArmEepromFlag = uiMarker == kEepromMarker ? 1 : 0;
    // Both ends are 13 and both are included, so exactly 13 passes. With the ends excluded no
    // value could pass.
    MeasurementLimit Marker;
    Marker.low = Marker.high = kEepromMarker;
    Marker.low_inclusive = Marker.high_inclusive = true;
    Step.measurements = {JudgedReading("flag_read", static_cast<float>(uiMarker), "count", Marker)};
    RecordJudgedStep(Step, ArmEepromFlag == 1 ? "Arm Eeprom Check OK!" : "Arm Eeprom Check Error!");
    MainBoardShowResult(ArmEepromFlag == 1 ? "Arm Eeprom Check OK!" : "Arm Eeprom Check Error!",
                        FontFor(ArmEepromFlag == 1));
    MainBoardShield(false);
    // The write result goes back to the caller and has no part in the verdict.
    return iWritten;
}

int MainBoardBtnF5_Up(void *, int, void *, int)
{
    // The visible light must be stopped before the speaker is driven; if that does not succeed,
    // nothing is played or recorded.
    if (StopVisibleLight() != 0)
        return 0;
    MainBoardButtonReleased(MB_BTN_F5);
    const uint64_t ulStarted = RecordNowUs();
    // An empty text clears the previous check's result from the data area.
    MainBoardShowResult("", ResultFont::Fail);
    SpeakerCheck();
    // No outcome is set, because the program cannot hear the sound; the operator judges it.
    RecordedStep Step = BeginStep("mb.speaker");
    Step.started_us = ulStarted;
    RecordStep(Step);
    return 0;
}

int MainBoardBtnF6_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MainBoardButtonReleased(MB_BTN_F6);
    RecordedStep Step = BeginStep("mb.usb");
    MainBoardShowResult("Usb Check ......", ResultFont::Pass);
    MsecSleep(1000);
    // -1 stands for "no count"; it stays if UsbCheck reports none, and the value is then dropped
    // from the record.
    int iHosts = -1;
    // The flag and the shown text follow UsbCheck's return value; the host count is judged
    // separately, against exactly 1.
    UsbCheckFlag = UsbCheck(&iHosts) == 0 ? 1 : 0;
    MeasurementLimit OneHost;
    OneHost.low = OneHost.high = 1;
    OneHost.low_inclusive = OneHost.high_inclusive = true;
    Step.measurements = {JudgedReading("hosts", static_cast<float>(iHosts), "count", OneHost)};
    if (iHosts < 0)
        Step.measurements[0].value.reset();
    RecordJudgedStep(Step, UsbCheckFlag == 1 ? "Usb Check OK!" : "Usb Check Error!");
    MainBoardShowResult(UsbCheckFlag == 1 ? "Usb Check OK!" : "Usb Check Error!",
                        FontFor(UsbCheckFlag == 1));
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF31_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    RecordedStep Step = BeginStep("mb.ddr");
    unsigned int uiStatus = 0;
    FPGADDRFlag = FpgaDdrGood(&uiStatus) ? 1 : 0;
    // The raw status word is recorded as information, so the bits behind a failure can be looked
    // up later.
    Step.measurements = {InfoReading("status", uiStatus, "code")};
    Step.outcome = FPGADDRFlag == 1 ? StepOutcome::Pass : StepOutcome::Fail;
    Step.text = FPGADDRFlag == 1 ? "FPGA DDR OK!!" : "FPGA DDR ERROR!!";
    RecordStep(Step);
    MainBoardShowResult(FPGADDRFlag == 1 ? "FPGA DDR OK!!" : "FPGA DDR ERROR!!", ResultFont::Pass);
    MainBoardButtonReleased(MB_BTN_F31);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF41_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    const uint64_t ulStarted = RecordNowUs();
    VisibleOnOff();
    RecordedStep Step = BeginStep("mb.light");
    Step.started_us = ulStarted;
    // The state is read after VisibleOnOff has run, so record and display show the new state, not
    // the one before the press.
    Step.text = VisibleOn.load() != 0 ? "on" : "off";
    RecordStep(Step);
    if (VisibleOn.load() != 0)
        MainBoardShowResult("Visible Check!", ResultFont::Pass);
    else
        MainBoardShowResult("", ResultFont::Fail);
    MainBoardButtonReleased(MB_BTN_F41);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF51_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    const uint64_t ulStarted = RecordNowUs();
    std::optional<double> Level;
    BatteryCheckText(powBuff, sizeof powBuff, Level);
    RecordedMeasurement LevelRead = InfoReading("level", Level, "%");
    LevelRead.text = powBuff;
    // Any level that was read gives Info, since no limit is applied; no level at all is a failure.
    RecordTextStep("mb.battery", ulStarted, powBuff, Level ? StepOutcome::Info : StepOutcome::Fail,
                   {LevelRead});
    MainBoardShowResult(powBuff, ResultFont::Pass);
    MainBoardButtonReleased(MB_BTN_F51);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF61_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    const uint64_t ulStarted = RecordNowUs();
    const int iFd = plat_open("/dev/rtc0", O_RDWR);
    RTCVAL *pTime = Rtc_GetTime(iFd);
    char strText[100];
    if (pTime != nullptr) {
        RtcText(*pTime, strText, sizeof strText);
        snprintf(rtcBuff, sizeof rtcBuff, "%s", strText);
    } else {
        snprintf(strText, sizeof strText, "RTC ERROR!");
    }
    RecordTextStep("mb.rtc", ulStarted, strText,
                   pTime != nullptr ? StepOutcome::Info : StepOutcome::Fail);
    // The time was already turned into text above, so the block can go before the result is shown.
    free(pTime);
    MainBoardShowResult(strText, ResultFont::Pass);
    if (iFd >= 0)
        plat_close(iFd);
    MainBoardButtonReleased(MB_BTN_F61);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF71_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    const uint64_t ulStarted = RecordNowUs();
    const int iResult = SDcardCheck();
    // A result of 0 leaves the flag, the record and the display as they were. A positive result
    // passes; -1 and -2 select the texts for a missing card and a write error.
    if (iResult != 0) {
        SDcardFlag = iResult > 0 ? 1 : 0;
        const char *strText = iResult == -1   ? "NO SDcard!"
                              : iResult == -2 ? "Write Error!"
                                              : "Check SDcard OK!";
        RecordTextStep("mb.sdcard", ulStarted, strText,
                       iResult > 0 ? StepOutcome::Pass : StepOutcome::Fail);
        MainBoardShowSdCardResult(strText, FontFor(iResult > 0));
    }
    MainBoardButtonReleased(MB_BTN_F71);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF52_Up(void *, int, void *, int)
{
    struct AutoStep {
        MainBoardButton Button;
        MSGFUNC fnUp;
    };
    // The run follows this order. The key check is left out because it opens another window and
    // needs an operator.
    static const AutoStep kSteps[] = {
        {MB_BTN_F1, MainBoardBtnF1_Up},   {MB_BTN_F2, MainBoardBtnF2_Up},
        {MB_BTN_F3, MainBoardBtnF3_Up},   {MB_BTN_F5, MainBoardBtnF5_Up},
        {MB_BTN_F6, MainBoardBtnF6_Up},   {MB_BTN_F31, MainBoardBtnF31_Up},
        {MB_BTN_F41, MainBoardBtnF41_Up}, {MB_BTN_F51, MainBoardBtnF51_Up},
        {MB_BTN_F61, MainBoardBtnF61_Up}, {MB_BTN_F71, MainBoardBtnF71_Up},
    };
    MainBoardShield(true);
    const uint64_t ulStarted = RecordNowUs();
    for (const AutoStep &Step : kSteps) {
        MainBoardButtonPressed(Step.Button);
        // The handlers ignore their arguments, so nulls will do. Each call returns when its check
        // is over, so the checks run one after another.
        Step.fnUp(nullptr, 0, nullptr, 0);
        // Each check lowers the shield as it ends; the run keeps it up, or
        // touches made meanwhile would start checks once the run is over.
        MainBoardShield(true);
        MsecSleep(kAutoPauseMsec);
    }

    // Voltage passes only if ValFlag ended at exactly 13; the other flags are plain 0 or 1.
    const bool bVoltage = ValFlag == 13;
    RecordAutoSummary(ulStarted, bVoltage, ArmEepromFlag == 1, UsbCheckFlag == 1, FPGADDRFlag == 1,
                      AdcFlag == 1, SDcardFlag == 1);
    // The frame is drawn first because it covers the whole area; the lines then go on top.
    MainBoardShowDataFrame();
    MainBoardDrawResultLine(0, bVoltage ? "Voltage Check OK!" : "Voltage Check ERROR!",
                            FontFor(bVoltage));
    MainBoardDrawResultLine(1,
                            ArmEepromFlag == 1 ? "Arm Eeprom Check OK!" : "Arm Eeprom Check ERROR!",
                            FontFor(ArmEepromFlag == 1));
    MainBoardDrawResultLine(2, UsbCheckFlag == 1 ? "Usb Check OK!" : "Usb Check ERROR!",
                            FontFor(UsbCheckFlag == 1));
    // Line 3 keeps the voltage check's fourth line.
    MainBoardRedrawResultLine(3);
    MainBoardDrawResultLine(4, powBuff, ResultFont::Pass);
    MainBoardDrawResultLine(5, rtcBuff, ResultFont::Pass);
    MainBoardDrawResultLine(6, FPGADDRFlag == 1 ? "FPGA DDR Check OK!" : "FPGA DDR Check ERROR!",
                            FontFor(FPGADDRFlag == 1));
    MainBoardDrawResultLine(7, AdcFlag == 1 ? "ADC Check OK!" : "ADC Check not OK!",
                            FontFor(AdcFlag == 1));
    MainBoardDrawResultLine(8, SDcardFlag == 1 ? "SDcard Check OK!" : "SDcard Check ERROR!",
                            FontFor(SDcardFlag == 1));
    // Sets the fonts back without redrawing: the verdict colours stay on the screen for now, and a
    // later display of these lines uses the Pass font.
    for (int k = 0; k <= 8; k++)
        MainBoardSetResultLineFont(k, ResultFont::Pass);

    MainBoardButtonReleased(MB_BTN_F52);
    MainBoardShield(false);
    return 0;
}

void ReleaseMainBoardWorkers()
{
    // The light's worker is stopped first, then the EEPROM is closed; -1 in iE2prom means there is
    // no open descriptor to close.
    StopVisibleLight();
    if (iE2prom != -1)
        E2prom_close();
}
