/*
 * Prepares the drawing state that the tests share and reads results straight from the simulated
 * device memory. Construction makes a palette, pen and brush current and then installs a default
 * screen, which a test may replace through UseScreen. The map is tied to the installed screen, so
 * both are replaced together.
 */
#include "tests/gui/draw/screen_fixture.h"

#include <cstdio>
#include <cstring>

ScreenTest::ScreenTest()
{
    palette_ = CreatePalette(256);
    pen_ = CreatePen(1, 1, 0x000000);
    brush_ = CreateBrush(1);
    SetCurrPalette(palette_);
    SetCurrPen(pen_);
    SetCurrBrush(brush_);
    UseScreen(simscreen::FramebufferLayout{});
}

ScreenTest::~ScreenTest()
{
    DestroyFbmap(&fbmap_);
    DestroyPen(&pen_);
    DestroyBrush(&brush_);
    DestroyPalette(&palette_);
}

void ScreenTest::UseScreen(const simscreen::FramebufferLayout &layout)
{
    // The old map is released while its screen is still installed.
    if (fbmap_ != nullptr)
        DestroyFbmap(&fbmap_);
    screen_ = simscreen::InstallFramebuffer(layout);
    fbmap_ = CreateFbmap("/dev/fb0", GUIFB_DIRECT, 800, 480, DefaultFbThread);
    // A failed ASSERT leaves this function only, before a null map could become current.
    ASSERT_NE(fbmap_, nullptr);
    SetCurrFbmap(fbmap_);
}

void ScreenTest::WriteFile(const std::string &instrument_path,
                           const std::vector<uint8_t> &bytes) const
{
    const std::string host = simplat::host_path(instrument_path);
    FILE *file = fopen(host.c_str(), "wb");
    ASSERT_NE(file, nullptr) << host;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    ASSERT_EQ(fclose(file), 0);
}

uint32_t ScreenTest::Raw(unsigned int x, unsigned int y) const
{
    // Rows are stepped by the device's line length, which may exceed width times pixel size.
    const uint8_t *p = screen_->memory() + y * screen_->line_bytes() + x * BytesPerPixel();
    uint32_t value = 0;
    // The first byte is the lowest: 0x11, 0x22, 0x33 give 0x332211.
    for (unsigned int i = 0; i < BytesPerPixel(); i++)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

PixelSet ScreenTest::Touched() const
{
    PixelSet touched;
    for (unsigned int y = 0; y < screen_->layout().height; y++) {
        for (unsigned int x = 0; x < screen_->layout().width; x++) {
            if (Raw(x, y) != 0)
                touched.insert({x, y});
        }
    }
    return touched;
}

std::vector<uint8_t> ScreenTest::Snapshot() const
{
    return std::vector<uint8_t>(screen_->memory(), screen_->memory() + screen_->memory_bytes());
}
