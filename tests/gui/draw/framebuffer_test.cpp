/*
 * Tests how a framebuffer device is mapped, which layouts are accepted, and how a shadow map
 * reaches the screen. Drawing goes through the current map, while the checks read the simulated
 * device's own memory, so they show what really arrived there. A shadow map is copied when its
 * iSyncFlag is set, either by calling CustomFbmapFunc directly or by a thread that keeps doing so
 * until the exit flag is set. Tests that start a thread initialise the exit flag first.
 */
#include "tests/gui/draw/screen_fixture.h"

#include "gui/draw.h"
#include "gui/scheduler.h"

#include <cstring>

namespace
{

using FramebufferTest = ScreenTest;

TEST_F(FramebufferTest, MapsThePanelAsItReportsItself)
{
    EXPECT_EQ(fbmap_->uiPixelBits, 16u);
    EXPECT_EQ(fbmap_->uiHorRes, 800u);
    EXPECT_EQ(fbmap_->uiVerRes, 480u);
    EXPECT_EQ(fbmap_->uiRedShift, 11u);
    EXPECT_EQ(fbmap_->uiGreenBits, 6u);
    EXPECT_EQ(fbmap_->uiBufSize, 800u * 480 * 2);
    EXPECT_EQ(fbmap_->uiMapOffset, 0u);
    EXPECT_EQ(fbmap_->iSyncFlag, 0);
    // In a direct map the drawing buffer is the device memory itself, so no copy step is needed.
    EXPECT_EQ(fbmap_->pMapBuff, fbmap_->pFbEntry);

    pen_->uiPenColor = 0xFFFFFF;
    // The bottom right pixel occupies the last two of the 768000 bytes, so a wrong row length or
    // size would show here.
    ASSERT_EQ(DrawPixel(799, 479), 0);
    EXPECT_EQ(Raw(799, 479), 0xFFFFu) << "drawing must land in the device's own memory";
}

// The device memory may start inside a page; drawing must start where it
// does, not at the page.
TEST_F(FramebufferTest, DrawsFromTheStartOfMemoryThatBeginsInsideAPage)
{
    simscreen::FramebufferLayout layout;
    layout.memory_page_offset = 0x140;
    UseScreen(layout);
    EXPECT_EQ(fbmap_->uiMapOffset, 0x140u);
    pen_->uiPenColor = 0xFFFFFF;
    ASSERT_EQ(DrawPixel(0, 0), 0);
    EXPECT_EQ(Raw(0, 0), 0xFFFFu);
}

struct LayoutCase {
    const char *name;
    simscreen::FramebufferLayout layout;
    bool accepted;
};

// Still 16 bits per pixel, but red sits in bits 10 to 14 and green has five bits instead of six,
// so a check of the depth alone would let it through.
simscreen::FramebufferLayout Layout555()
{
    simscreen::FramebufferLayout layout;
    layout.red = {10, 5, 0};
    layout.green = {5, 5, 0};
    return layout;
}

simscreen::FramebufferLayout Sized(unsigned int width, unsigned int height)
{
    simscreen::FramebufferLayout layout;
    layout.width = width;
    layout.height = height;
    return layout;
}

// One row of 1600 bytes short: 766400 bytes where 480 rows need 768000.
simscreen::FramebufferLayout ShortMemory()
{
    simscreen::FramebufferLayout layout;
    layout.memory_bytes = 800 * 479 * 2;
    return layout;
}

TEST_F(FramebufferTest, AcceptsOnlyTheDepthsAndSizesItCanDrawOn)
{
    simscreen::FramebufferLayout depth12;
    depth12.bits_per_pixel = 12;
    const LayoutCase cases[] = {
        {"8 bits", simscreen::PanelLayout(8), true},
        {"24 bits", simscreen::PanelLayout(24), true},
        {"32 bits", simscreen::PanelLayout(32), true},
        {"larger panel", Sized(1024, 600), true},
        {"16 bits 5-5-5", Layout555(), false},
        {"12 bits", depth12, false},
        {"narrower than asked", Sized(640, 480), false},
        {"lower than asked", Sized(800, 400), false},
        {"memory shorter than the visible rows", ShortMemory(), false},
    };
    for (const LayoutCase &c : cases) {
        // A second device name keeps the fixture's own map of /dev/fb0 out of these trials.
        simscreen::InstallFramebuffer(c.layout, "/dev/fb1");
        GUIFBMAP *pFbmap = CreateFbmap("/dev/fb1", GUIFB_DIRECT, 800, 480, DefaultFbThread);
        EXPECT_EQ(pFbmap != nullptr, c.accepted) << c.name;
        if (pFbmap != nullptr) {
            EXPECT_EQ(pFbmap->uiPixelBits, c.layout.bits_per_pixel) << c.name;
            // The requested 800 columns are centred on a wider panel: 1024 gives an offset of 112.
            EXPECT_EQ(pFbmap->uiHorOff, (c.layout.width - 800) / 2) << c.name;
            EXPECT_EQ(DestroyFbmap(&pFbmap), 0) << c.name;
        }
    }
}

TEST_F(FramebufferTest, RefusesMissingDevicesArgumentsAndMapTypes)
{
    EXPECT_EQ(CreateFbmap("/dev/fb7", GUIFB_DIRECT, 800, 480, DefaultFbThread), nullptr);
    EXPECT_EQ(CreateFbmap(nullptr, GUIFB_DIRECT, 800, 480, DefaultFbThread), nullptr);
    EXPECT_EQ(CreateFbmap("/dev/fb0", GUIFB_DIRECT, 800, 480, nullptr), nullptr);
    EXPECT_EQ(CreateFbmap("/dev/fb0", 4, 800, 480, DefaultFbThread), nullptr);

    GUIFBMAP *pNone = nullptr;
    EXPECT_EQ(DestroyFbmap(nullptr), -1);
    EXPECT_EQ(DestroyFbmap(&pNone), -2);
    EXPECT_EQ(SetCurrFbmap(nullptr), -1);
    // The refused null must leave the fixture's map current.
    EXPECT_EQ(GetCurrFbmap(), fbmap_);
}

// A shadow map draws off screen; one synchronisation step asked for by the
// flag copies it to the device and clears the flag.
TEST_F(FramebufferTest, ShadowMapReachesTheScreenOnlyWhenSynchronised)
{
    GUIFBMAP *pShadow = CreateFbmap("/dev/fb0", GUIFB_SHADOW, 800, 480, DefaultFbThread);
    ASSERT_NE(pShadow, nullptr);
    EXPECT_NE(pShadow->pMapBuff, pShadow->pFbEntry);
    // Makes DrawBlock draw into the shadow buffer instead of the fixture's direct map of the same
    // device.
    SetCurrFbmap(pShadow);
    pen_->uiPenColor = 0xFFFFFF;
    ASSERT_EQ(DrawBlock(10, 10, 19, 19), 0);
    // The flag is still clear, so this step must copy nothing.
    CustomFbmapFunc(pShadow);
    EXPECT_TRUE(Touched().empty()) << "nothing asked for a copy yet";

    pShadow->iSyncFlag = 1;
    EXPECT_EQ(CustomFbmapFunc(pShadow), 0);
    EXPECT_EQ(pShadow->iSyncFlag, 0);
    // Corners 10 and 19 are both included, making 10 by 10 pixels.
    EXPECT_EQ(Touched().size(), 100u);
    // Puts the fixture's map back before the shadow goes, so that the current map is not one
    // already destroyed.
    SetCurrFbmap(fbmap_);
    EXPECT_EQ(DestroyFbmap(&pShadow), 0);
    EXPECT_EQ(pShadow, nullptr);
}

TEST_F(FramebufferTest, ThreadSynchronisesUntilTheExitFlagIsSet)
{
    GUIFBMAP *pShadow = CreateFbmap("/dev/fb0", GUIFB_SHADOW, 800, 480, DefaultFbThread);
    ASSERT_NE(pShadow, nullptr);
    // Equal bytes make every 16-bit pixel read 0xABAB whatever the byte order.
    memset(pShadow->pMapBuff, 0xAB, pShadow->uiBufSize);
    MutexLock(&pShadow->Mutex);
    pShadow->iSyncFlag = 1;
    MutexUnlock(&pShadow->Mutex);
    ASSERT_EQ(InitExitFlag(), 0);
    GUITHREAD thread;
    ASSERT_EQ(ThreadCreate(&thread, pShadow->fnFbThread, pShadow), 0);
    // Polls for up to 200 waits of 10 ms, about two seconds, until the thread clears the flag. The
    // flag is read under the mutex because the thread may be changing it. A timeout only ends the
    // waiting; the pixel check below decides the result.
    for (int i = 0; i < 200; i++) {
        MutexLock(&pShadow->Mutex);
        const int iPending = pShadow->iSyncFlag;
        MutexUnlock(&pShadow->Mutex);
        if (iPending == 0)
            break;
        MsecSleep(10);
    }
    SetExitFlag(1);
    // The thread works on the shadow map, so it must have ended before the map is destroyed.
    ASSERT_EQ(ThreadJoin(thread, nullptr), 0);
    EXPECT_EQ(Raw(400, 240), 0xABABu);
    EXPECT_EQ(DestroyFbmap(&pShadow), 0);
    // The exit flag outlives this test; left set, it would end a later synchronising thread early.
    SetExitFlag(0);
}

// The program starts the thread with whatever map the environment made,
// NULL when the device could not be mapped: the thread must end, not
// crash, and must not wait for the exit flag.
TEST_F(FramebufferTest, ThreadWithoutAMapEndsAtOnce)
{
    EXPECT_EQ(CustomFbmapFunc(nullptr), -1);
    ASSERT_EQ(InitExitFlag(), 0);
    GUITHREAD thread;
    ASSERT_EQ(ThreadCreate(&thread, DefaultFbThread, nullptr), 0);
    // Nobody sets the exit flag here, so a thread that waited for it would hang this join; the
    // flag still being 0 afterwards shows the thread ended by itself.
    EXPECT_EQ(ThreadJoin(thread, nullptr), 0);
    EXPECT_EQ(GetExitFlag(), 0);
}

} // namespace
