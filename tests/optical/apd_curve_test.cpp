/*
 * Draws the sample record as a curve and checks the computed positions, the console and the
 * pixels. DrawCurve takes no argument and finds the record through pApd_Break_Para, so the fixture
 * points that at its own record and clears it again before the record is gone.
 */
#include "app/optical/apd_break.h"
#include "app/optical/apd_curve.h"
#include "tests/gui/draw/screen_fixture.h"

#include <gtest/gtest.h>

namespace
{

class ApdCurve : public ScreenTest
{
  protected:
    ApdCurve() { pApd_Break_Para = &samples; }
    ~ApdCurve() override { pApd_Break_Para = nullptr; }
    APD_BREAK_PARA samples = {};
};

TEST_F(ApdCurve, SamplesArePlacedOnTheAxesAndJoined)
{
    samples.fTemp[0] = 0.0f;
    samples.iVolt[0] = 2000;
    samples.fTemp[1] = 80.0f;
    samples.iVolt[1] = 4000;
    samples.iNum = 2;
    // An unusual pen colour, so that the last check can tell whether drawing in white put the
    // caller's colour back.
    pen_->uiPenColor = 0x00123456;
    testing::internal::CaptureStdout();
    DrawCurve();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(iDrawX[0], 43);
    EXPECT_EQ(iDrawY[0], 281);
    EXPECT_EQ(iDrawX[1], 672);
    EXPECT_EQ(iDrawY[1], 56);
    EXPECT_EQ(console, "--------------iDrawX[0] = 43----iDrawY[0] = 281-------------\n"
                       "--------------iDrawX[1] = 672----iDrawY[1] = 56-------------\n"
                       "--------------iDrawX[0] = 43----iDrawY[0] = 281-------------\n");
    // White 3 x 3 blocks at the samples, a white line between them.
    for (int dx = -1; dx <= 1; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            EXPECT_EQ(Rgb(43 + dx, 281 + dy), 0xFFFFFFu);
            EXPECT_EQ(Rgb(672 + dx, 56 + dy), 0xFFFFFFu);
        }
    }
    for (unsigned x : {100u, 357u, 600u}) {
        // The line falls 225 pixels over 629. At x 357 that gives 314 x 225 / 629 = 112, so y is
        // 169; one pixel either way allows for rounding.
        const unsigned y = 281 - (x - 43) * 225 / 629;
        EXPECT_TRUE(Rgb(x, y - 1) == 0xFFFFFFu || Rgb(x, y) == 0xFFFFFFu ||
                    Rgb(x, y + 1) == 0xFFFFFFu)
            << "line at x " << x;
    }
    EXPECT_EQ(Rgb(43, 56), 0u);
    EXPECT_EQ(pen_->uiPenColor, 0x00123456u);
}

TEST_F(ApdCurve, SampleOffTheScreenDrawsNothing)
{
    // At 629 pixels for 80 degrees, -10 degrees lies about 79 pixels left of x 43, near x -36.
    samples.fTemp[0] = -10.0f; // left of the trace area, beyond x 0
    samples.iVolt[0] = 3000;
    samples.iNum = 1;
    testing::internal::CaptureStdout();
    DrawCurve();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Touched().empty());
}

} // namespace
