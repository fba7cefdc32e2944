/*
 * Drives the main-board window through simulated touches and reads the outcome back from the
 * screen and the FPGA's registers. SetUp starts the program and opens the window, after which the
 * tests tap buttons by name through one table of positions. The look of a button is polled from
 * the screen, while registers are reached directly in the simulated window's memory.
 * RunBarrierCheck combines these steps to tell that earlier touches have been handled.
 */
#include "tests/mainboard/mainboard_harness.h"

#include "sim/hw/fpga_window.h"

namespace mainboard_test
{

// Indexed by MainBoardButton, so a new button needs its row at the same place. An empty label
// makes ButtonLooks check the picture alone.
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
    // A failed assertion here keeps the test body from running.
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenMainBoardWindow());
}

void MainBoardTest::Tap(MainBoardButton button)
{
    // The offset lies halfway across the 105 x 53 picture, in its lower part: ADC at 600, 95 is
    // touched at 652, 135.
    scenario_.Tap(kButtonSpots[button].x + 52, kButtonSpots[button].y + 40);
}

void MainBoardTest::Press(MainBoardButton button)
{
    scenario_.Press(kButtonSpots[button].x + 52, kButtonSpots[button].y + 40);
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

void MainBoardTest::SetFpgaRegister(unsigned address, uint16_t value)
{
    // Registers are 16 bits wide, so address 0x30000032 is index 0x32 / 2 = 25. The store is
    // atomic because the program's threads may read the register at the same moment.
    __atomic_store_n(&station().window().regs[(address - 0x30000000u) / 2], value,
                     __ATOMIC_RELAXED);
}

uint16_t MainBoardTest::FpgaRegister(unsigned address)
{
    return fpga_window_peek(&station().window(), (address - 0x30000000u) / 2);
}

bool MainBoardTest::RunBarrierCheck()
{
    // A good status is forced first, so the check passes whatever status the test had set before,
    // and that status is lost.
    SetFpgaRegister(0x30000032u, 0x0001);
    Tap(MB_BTN_F31);
    return ResultShown("FPGA DDR OK!!", kWhite);
}

bool MainBoardTest::Connect()
{
    Tap(MB_BTN_F11);
    // True means that an outcome appeared, not that the connection succeeded. The failure text is
    // looked for once the wait for success has ended without it.
    return ShowsText("Connect success!!!", 20, 458) || ShowsText("Connect fail!!!", 20, 458);
}

} // namespace mainboard_test
