// A screen held in plain memory: a framebuffer map of any size and depth
// over a buffer of its own, with no device behind it. For drawing where
// the device itself is not the point (sizes no panel has, fuzzers,
// instruction counts). Header-only, so that benchmarks and fuzzers can use
// it without the test suites.
#pragma once

#include "gui/framebuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

class MemoryScreen
{
  public:
    MemoryScreen(unsigned int uiWidth, unsigned int uiHeight, unsigned int uiPixelBits)
        : memory_(static_cast<size_t>(uiWidth) * uiHeight * (uiPixelBits / 8))
    {
        memset(&map_, 0, sizeof(map_));
        map_.iDevFd = -1;
        map_.iDevType = GUIFB_DIRECT;
        map_.uiHorRes = map_.uiHorDisp = uiWidth;
        map_.uiVerRes = map_.uiVerDisp = uiHeight;
        map_.uiPixelBits = uiPixelBits;
        map_.uiBufSize = static_cast<unsigned int>(memory_.size());
        map_.pMapBuff = map_.pFbEntry = memory_.data();
    }
    MemoryScreen(const MemoryScreen &) = delete;
    MemoryScreen &operator=(const MemoryScreen &) = delete;

    GUIFBMAP *map() { return &map_; }
    // Makes this screen's map the current one.
    void MakeCurrent() { SetCurrFbmap(&map_); }
    std::vector<uint8_t> &memory() { return memory_; }
    unsigned int BytesPerPixel() const { return map_.uiPixelBits / 8; }
    uint8_t *PixelAt(unsigned int x, unsigned int y)
    {
        return memory_.data() + (static_cast<size_t>(y) * map_.uiHorRes + x) * BytesPerPixel();
    }

  private:
    std::vector<uint8_t> memory_;
    GUIFBMAP map_;
};
