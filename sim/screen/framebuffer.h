// The instrument's screen: a framebuffer device whose memory is a memfd
// the application maps, answering the fixed and variable screen
// information requests as the panel's driver does. Tests make panels of
// other depths, layouts and sizes to see what the application accepts.
#pragma once

#include "platform/sim/sim_platform.h"

#include <cstddef>
#include <cstdint>
#include <linux/fb.h>
#include <memory>

namespace simscreen
{

struct FramebufferLayout {
    unsigned int width = 800;
    unsigned int height = 480;
    unsigned int bits_per_pixel = 16;
    fb_bitfield red{11, 5, 0};
    fb_bitfield green{5, 6, 0};
    fb_bitfield blue{0, 5, 0};
    // Where the device memory starts within its page (0 on the panel).
    unsigned int memory_page_offset = 0;
    // Device memory size; 0: exactly the visible rows.
    unsigned int memory_bytes = 0;
};

// The panel's layouts at the depths the application accepts.
FramebufferLayout PanelLayout(unsigned int bits_per_pixel);

class Framebuffer : public simplat::Device
{
  public:
    explicit Framebuffer(const FramebufferLayout &layout);
    // The panel memory another process made: `memfd` (taken over) must
    // hold the layout's memory.
    Framebuffer(const FramebufferLayout &layout, int memfd);
    ~Framebuffer() override;
    Framebuffer(const Framebuffer &) = delete;
    Framebuffer &operator=(const Framebuffer &) = delete;

    std::shared_ptr<simplat::OpenFile> open(int flags) override;

    const FramebufferLayout &layout() const { return layout_; }
    // The device memory as the panel scans it out.
    uint8_t *memory() const { return memory_; }
    int memfd() const { return memfd_; }
    size_t memory_bytes() const { return memory_bytes_; }
    size_t line_bytes() const;
    // The colour of one pixel as 0x00RRGGBB, read through the layout.
    uint32_t pixel_rgb(unsigned int x, unsigned int y) const;

  private:
    void Map();

    FramebufferLayout layout_;
    int memfd_ = -1;
    size_t memory_bytes_ = 0;
    size_t mapping_bytes_ = 0;
    uint8_t *mapping_ = nullptr;
    uint8_t *memory_ = nullptr;
};

// Registers a framebuffer at `path` of the current instrument and returns
// it; throws std::runtime_error when the memory cannot be made.
std::shared_ptr<Framebuffer> InstallFramebuffer(const FramebufferLayout &layout = {},
                                                const char *path = "/dev/fb0");

} // namespace simscreen
