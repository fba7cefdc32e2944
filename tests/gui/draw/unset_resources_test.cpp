// Alone in its program: the process must start with no current palette,
// pen, map or font, which no operation can return to once one is set.
#include "gui/draw.h"
#include "gui/framebuffer.h"
#include "gui/image.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/text.h"
#include "gui/guichar.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/framebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Each call is checked just before the missing resource is set, so every code belongs to one gap;
// setting a resource earlier would hide its error.
TEST(UnsetResourcesTest, EachMissingResourceIsReportedInTurn)
{
    simplat::ScopedInstrument instrument;
    simscreen::InstallFramebuffer();

    EXPECT_EQ(DrawPixel(0, 0), -1) << "no palette";
    GUIPALETTE *pPal = CreatePalette(256);
    SetCurrPalette(pPal);
    EXPECT_EQ(DrawLine(0, 0, 5, 5), -2) << "no pen";
    GUIPEN *pPen = CreatePen(1, 1, 0xFFFFFF);
    SetCurrPen(pPen);
    EXPECT_EQ(DrawBlock(0, 0, 5, 5), -3) << "no map";

    GUIIMAGE *pImg = CreateImage(4, 4, 24);
    // The codes belong to the function: a missing map is -3 for DrawBlock but -2 for DisplayImage.
    EXPECT_EQ(DisplayImage(pImg), -2) << "no map for images";
    GUICHAR *pString = TransString("ab");
    GUITEXT *pText = CreateText(pString, 0, 0);
    EXPECT_EQ(LoadTextMatrix(pText), -4) << "no font";
    EXPECT_EQ(DisplayText(pText), -2) << "loading fails without a font";
    EXPECT_EQ(pText->ppTextMatrix, nullptr);

    GUIFBMAP *pFbmap = CreateFbmap("/dev/fb0", GUIFB_DIRECT, 800, 480, DefaultFbThread);
    ASSERT_NE(pFbmap, nullptr);
    SetCurrFbmap(pFbmap);
    // The same call gave -3 above; the map was the last thing it lacked, and a font is still not
    // set.
    EXPECT_EQ(DrawBlock(0, 0, 5, 5), 0);

    DestroyText(&pText);
    // The caller owns the string: DestroyText leaves it alone, so it is freed here separately.
    free(pString);
    DestroyImage(&pImg);
    DestroyFbmap(&pFbmap);
    DestroyPen(&pPen);
    DestroyPalette(&pPal);
}

} // namespace
