#include "app/mainboard/mainboard_checks.h"

#include "app/mainboard/adc_check.h"
#include "app/mainboard/fpga_checks.h"
#include "app/mainboard/frm_mainboard.h"
#include "app/mainboard/mainboard_eeprom.h"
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

namespace
{

constexpr uint32_t kEepromMarker = 13;
constexpr unsigned long kAutoPauseMsec = 30;

ResultFont FontFor(bool bPass)
{
    return bPass ? ResultFont::Pass : ResultFont::Fail;
}

// The ADC check's text for a level, or for no level at all.
void ShowAdcVerdict(bool bAcquired, float fResult)
{
    char strText[64];
    AdcFlag = bAcquired && AdcLevelGood(fResult) ? 1 : 0;
    if (!bAcquired)
        snprintf(strText, sizeof strText, " not OK! no ADC data ");
    else if (AdcFlag == 1)
        snprintf(strText, sizeof strText, " OK! result = %f", static_cast<double>(fResult));
    else
        snprintf(strText, sizeof strText, " not OK! result = %f ", static_cast<double>(fResult));
    MainBoardShowResult(strText, FontFor(AdcFlag == 1));
}

void BatteryCheckText(char *strText, size_t len)
{
    const int iFd = plat_open("/dev/p89lpc933_0", O_RDWR);
    if (iFd < 0) {
        perror("open /dev/p89lpc933_0:");
        snprintf(strText, len, "PowerDev ERROR!");
        return;
    }
    PWRINFO *pInfo = Pwr_GetInfo(iFd);
    if (pInfo == nullptr)
        snprintf(strText, len, "PowerDev Info ERROR!");
    else
        BatteryText(*pInfo, strText, len);
    free(pInfo);
    plat_close(iFd);
}

} // namespace

int MainBoardBtnF1_Up(void *, int, void *, int)
{
    MainBoardShield(true);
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
    MainBoardShowResult("Please, wait aboult 10 sec!", ResultFont::Fail);
    MsecSleep(1000);
    float fResult = 0.0f;
    const bool bAcquired = AcquireAdcLevel(&fResult) == 0;
    if (bAcquired)
        MsecSleep(1000);
    ShowAdcVerdict(bAcquired, fResult);
    MainBoardButtonReleased(MB_BTN_F2);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF3_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MainBoardButtonReleased(MB_BTN_F3);
    uint32_t uiMarker = 0;
    const int iWritten = CheckMainBoardEeprom(&uiMarker);
    // The verdict rests on the marker read back alone.
    ArmEepromFlag = uiMarker == kEepromMarker ? 1 : 0;
    MainBoardShowResult(ArmEepromFlag == 1 ? "Arm Eeprom Check OK!" : "Arm Eeprom Check Error!",
                        FontFor(ArmEepromFlag == 1));
    MainBoardShield(false);
    return iWritten;
}

int MainBoardBtnF5_Up(void *, int, void *, int)
{
    if (StopVisibleLight() != 0)
        return 0;
    MainBoardButtonReleased(MB_BTN_F5);
    MainBoardShowResult("", ResultFont::Fail);
    SpeakerCheck();
    return 0;
}

int MainBoardBtnF6_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    MainBoardButtonReleased(MB_BTN_F6);
    MainBoardShowResult("Usb Check ......", ResultFont::Pass);
    MsecSleep(1000);
    UsbCheckFlag = UsbCheck() == 0 ? 1 : 0;
    MainBoardShowResult(UsbCheckFlag == 1 ? "Usb Check OK!" : "Usb Check Error!",
                        FontFor(UsbCheckFlag == 1));
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF31_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    FPGADDRFlag = FpgaDdrGood() ? 1 : 0;
    MainBoardShowResult(FPGADDRFlag == 1 ? "FPGA DDR OK!!" : "FPGA DDR ERROR!!", ResultFont::Pass);
    MainBoardButtonReleased(MB_BTN_F31);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF41_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    VisibleOnOff();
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
    BatteryCheckText(powBuff, sizeof powBuff);
    MainBoardShowResult(powBuff, ResultFont::Pass);
    MainBoardButtonReleased(MB_BTN_F51);
    MainBoardShield(false);
    return 0;
}

int MainBoardBtnF61_Up(void *, int, void *, int)
{
    MainBoardShield(true);
    const int iFd = plat_open("/dev/rtc0", O_RDWR);
    RTCVAL *pTime = Rtc_GetTime(iFd);
    char strText[100];
    if (pTime != nullptr) {
        RtcText(*pTime, strText, sizeof strText);
        snprintf(rtcBuff, sizeof rtcBuff, "%s", strText);
    } else {
        snprintf(strText, sizeof strText, "RTC ERROR!");
    }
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
    const int iResult = SDcardCheck();
    if (iResult != 0) {
        SDcardFlag = iResult > 0 ? 1 : 0;
        const char *strText = iResult == -1   ? "NO SDcard!"
                              : iResult == -2 ? "Write Error!"
                                              : "Check SDcard OK!";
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
    static const AutoStep kSteps[] = {
        {MB_BTN_F1, MainBoardBtnF1_Up},   {MB_BTN_F2, MainBoardBtnF2_Up},
        {MB_BTN_F3, MainBoardBtnF3_Up},   {MB_BTN_F5, MainBoardBtnF5_Up},
        {MB_BTN_F6, MainBoardBtnF6_Up},   {MB_BTN_F31, MainBoardBtnF31_Up},
        {MB_BTN_F41, MainBoardBtnF41_Up}, {MB_BTN_F51, MainBoardBtnF51_Up},
        {MB_BTN_F61, MainBoardBtnF61_Up}, {MB_BTN_F71, MainBoardBtnF71_Up},
    };
    MainBoardShield(true);
    for (const AutoStep &Step : kSteps) {
        MainBoardButtonPressed(Step.Button);
        Step.fnUp(nullptr, 0, nullptr, 0);
        // Each check lowers the shield as it ends; the run keeps it up, or
        // touches made meanwhile would start checks once the run is over.
        MainBoardShield(true);
        MsecSleep(kAutoPauseMsec);
    }

    MainBoardShowDataFrame();
    const bool bVoltage = ValFlag == 13;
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
    for (int k = 0; k <= 8; k++)
        MainBoardSetResultLineFont(k, ResultFont::Pass);

    MainBoardButtonReleased(MB_BTN_F52);
    MainBoardShield(false);
    return 0;
}

void ReleaseMainBoardWorkers()
{
    StopVisibleLight();
    if (iE2prom != -1)
        E2prom_close();
}
