// A drawing set-up on the simulated panel: a fresh instrument root, the
// framebuffer device, the map over it, and a current palette, pen and
// brush. Tests read the device memory itself.
#pragma once

#include "gui/brush.h"
#include "gui/framebuffer.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/framebuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

using PixelSet = std::set<std::pair<unsigned int, unsigned int>>;

class ScreenTest : public ::testing::Test
{
  protected:
    ScreenTest();
    ~ScreenTest() override;

    // Replaces the screen by one of another layout and makes its map
    // current.
    void UseScreen(const simscreen::FramebufferLayout &layout);
    // Writes a file below the instrument root.
    void WriteFile(const std::string &instrument_path, const std::vector<uint8_t> &bytes) const;

    unsigned int BytesPerPixel() const { return screen_->layout().bits_per_pixel / 8; }
    // The stored value of one pixel, read as a little-endian word of the
    // screen's pixel size.
    uint32_t Raw(unsigned int x, unsigned int y) const;
    uint32_t Rgb(unsigned int x, unsigned int y) const { return screen_->pixel_rgb(x, y); }
    // Every pixel whose stored value is not 0 (the screen starts black).
    PixelSet Touched() const;
    // The whole device memory, to see that a refused operation drew nothing.
    std::vector<uint8_t> Snapshot() const;

    simplat::ScopedInstrument instrument_;
    std::shared_ptr<simscreen::Framebuffer> screen_;
    GUIFBMAP *fbmap_ = nullptr;
    GUIPALETTE *palette_ = nullptr;
    GUIPEN *pen_ = nullptr;
    GUIBRUSH *brush_ = nullptr;
};
