#include "tests/mainboard/mainboard_harness.h"

#include "sim/hw/fpga_window.h"

#include <cstdio>

namespace mainboard_test
{

const ButtonSpot kButtonSpots[MB_BTN_COUNT] = {
    {600, 35, "Voltage Check"},
    {600, 95, "ADC"},
    {435, 155, "Arm Eeprom"},
    {435, 215, "Key Check"},
    {435, 275, "Speaker Check"},
    {435, 335, "USB Check"},
    {435, 395, ""},
    {435, 64, "Connect"},
    {650, 95, ""},
    {555, 155, "FPGA DDR"},
    {555, 215, "Visible Check"},
    {555, 275, "battery voltage"},
    {555, 335, "RTC"},
    {555, 395, "SDcard Check"},
    {675, 155, ""},
    {675, 215, ""},
    {675, 275, ""},
    {675, 335, ""},
    {675, 395, "Auto"},
};

void MainBoardTest::SetUp()
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenMainBoardWindow());
}

void MainBoardTest::Tap(MainBoardButton button)
{
    Touch(kButtonSpots[button].x + 52, kButtonSpots[button].y + 40);
}

void MainBoardTest::Press(MainBoardButton button)
{
    const unsigned x = kButtonSpots[button].x + 52, y = kButtonSpots[button].y + 40;
    EXPECT_TRUE(Eventually([x, y] { return scenario::Scenario::TouchLayerAt(x, y) == 0; }));
    scenario_.Press(x, y);
}

bool MainBoardTest::ButtonLooks(MainBoardButton button, const std::string &look)
{
    const ButtonSpot &spot = kButtonSpots[button];
    const unsigned text_colour = look == "active" ? kPressedText : kWhite;
    return Eventually([&] {
        // The picture below the label's row, and the label's text.
        return scenario_.PictureShownAt("/app/fct/bitmap/btn_" + look + ".bmp", spot.x, spot.y, 105,
                                        9) &&
               (spot.text[0] == '\0' ||
                scenario_.TextCentredIn(spot.text, spot.x + 5, spot.y + 9, 95, text_colour));
    });
}

void MainBoardTest::SetDdrStatus(uint16_t status)
{
    fpga_window_set_ddr_status(&station().window(), status);
}

uint16_t MainBoardTest::FpgaRegister(unsigned address)
{
    return fpga_window_peek(&station().window(), (address - 0x30000000u) / 2);
}

bool MainBoardTest::RunBarrierCheck()
{
    SetDdrStatus(FPGA_DDR_CALIBRATED);
    Tap(MB_BTN_F31);
    // The check lowers its shield as its very last step: then the window
    // thread is idle.
    return ResultShown("FPGA DDR OK!!", kWhite) &&
           Eventually([] { return scenario::Scenario::TouchLayerAt(680, 465) == 0; });
}

bool MainBoardTest::Connect()
{
    Tap(MB_BTN_F11);
    return ShowsText("Connect success!!!", 20, 458) || ShowsText("Connect fail!!!", 20, 458);
}

std::vector<std::string> RtcTextsBetween(const struct tm &from, const struct tm &to)
{
    struct tm first = from, last = to;
    std::vector<std::string> texts;
    for (time_t t = timegm(&first); t <= timegm(&last); t++) {
        struct tm at;
        gmtime_r(&t, &at);
        char text[64];
        snprintf(text, sizeof text, "RTC  %02d:%02d:%2d  %4d/%02d/%02d", at.tm_hour, at.tm_min,
                 at.tm_sec, at.tm_year + 1900, at.tm_mon + 1, at.tm_mday);
        texts.push_back(text);
    }
    return texts;
}

void Checks::SetUp()
{
    MainBoardTest::SetUp();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ShowsText("Connect success!!!", 20, 458));
}

} // namespace mainboard_test
