/*
 * Simulates a framebuffer device on shared memory and reads its pixels back as colours. The
 * constructors size or check a memfd and map it; open hands out files on the same memory, whose
 * ioctl calls describe it from the device's layout. What is written through a shared mapping of
 * that memory is therefore what pixel_rgb sees. The layout is fixed at construction, and both the
 * answers to the application and the decoding of pixels follow it.
 */
#include "sim/screen/framebuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simscreen
{
namespace
{

// A plausible physical base for the panel's memory, page aligned.
constexpr unsigned long kMemoryBase = 0x23C00000UL;

// One open of the device. It refers to the device without keeping it alive, so the Framebuffer
// must outlive its open files.
class FramebufferFile : public simplat::OpenFile
{
  public:
    FramebufferFile(int fd, const Framebuffer &device) : OpenFile(fd), device_(device) {}

    int ioctl(unsigned long request, void *arg) override
    {
        if (request == FBIOGET_FSCREENINFO)
            return FixedInfo(static_cast<fb_fix_screeninfo *>(arg));
        if (request == FBIOGET_VSCREENINFO)
            return VariableInfo(static_cast<fb_var_screeninfo *>(arg));
        // The error a Linux driver gives for a request it does not know.
        errno = ENOTTY;
        return -1;
    }

  private:
    int FixedInfo(fb_fix_screeninfo *fix) const
    {
        if (fix == nullptr) {
            errno = EFAULT;
            return -1;
        }
        const FramebufferLayout &layout = device_.layout();
        memset(fix, 0, sizeof(*fix));
        // The structure was cleared just before, so stopping one byte short leaves the name
        // terminated.
        strncpy(fix->id, "sim-lcd", sizeof(fix->id) - 1);
        // The start address carries the offset within the page, while smem_len below leaves it
        // out. An application that maps whole pages has to add the offset to find the first pixel.
        fix->smem_start = kMemoryBase + layout.memory_page_offset;
        fix->smem_len = static_cast<uint32_t>(device_.memory_bytes());
        fix->type = FB_TYPE_PACKED_PIXELS;
        fix->visual = layout.bits_per_pixel == 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
        fix->line_length = static_cast<uint32_t>(device_.line_bytes());
        return 0;
    }

    int VariableInfo(fb_var_screeninfo *var) const
    {
        if (var == nullptr) {
            errno = EFAULT;
            return -1;
        }
        const FramebufferLayout &layout = device_.layout();
        memset(var, 0, sizeof(*var));
        // The virtual size equals the visible one, so there is no hidden area to pan to.
        var->xres = var->xres_virtual = layout.width;
        var->yres = var->yres_virtual = layout.height;
        var->bits_per_pixel = layout.bits_per_pixel;
        var->red = layout.red;
        var->green = layout.green;
        var->blue = layout.blue;
        var->height = var->width = static_cast<uint32_t>(-1);
        return 0;
    }

    const Framebuffer &device_;
};

// Reads a colour field and widens it to eight bits.
unsigned int Component(uint32_t raw, const fb_bitfield &field)
{
    if (field.length == 0)
        return 0;
    const uint32_t max = (1u << field.length) - 1;
    const uint32_t value = (raw >> field.offset) & max;
    // Scales to the full range with rounding instead of shifting: a 5-bit 31 becomes 255 and 16
    // becomes 132. A shift would leave full white at 248.
    return static_cast<unsigned int>((value * 255 + max / 2) / max);
}

} // namespace

// Depths not named here, 16 among them, keep the 5-6-5 fields of the default layout. At 8 bits the
// three colours share one field, so pixel_rgb shows the stored byte as a grey.
FramebufferLayout PanelLayout(unsigned int bits_per_pixel)
{
    FramebufferLayout layout;
    layout.bits_per_pixel = bits_per_pixel;
    if (bits_per_pixel == 24 || bits_per_pixel == 32) {
        layout.red = {16, 8, 0};
        layout.green = {8, 8, 0};
        layout.blue = {0, 8, 0};
    } else if (bits_per_pixel == 8) {
        layout.red = layout.green = layout.blue = {0, 8, 0};
    }
    return layout;
}

Framebuffer::Framebuffer(const FramebufferLayout &layout) : layout_(layout)
{
    // line_bytes needs only layout_, which is already set. The default panel comes to 1600 * 480 =
    // 768000 bytes.
    memory_bytes_ = layout.memory_bytes != 0 ? layout.memory_bytes : line_bytes() * layout.height;
    // The mapping begins at the page start, so the bytes ahead of the device memory count towards
    // it.
    mapping_bytes_ = layout.memory_page_offset + memory_bytes_;
    memfd_ = memfd_create("sim-fb", MFD_CLOEXEC);
    if (memfd_ < 0 || ftruncate(memfd_, static_cast<off_t>(mapping_bytes_)) != 0)
        throw std::runtime_error(std::string("framebuffer memory: ") + strerror(errno));
    Map();
}

Framebuffer::Framebuffer(const FramebufferLayout &layout, int memfd)
    : layout_(layout), memfd_(memfd)
{
    memory_bytes_ = layout.memory_bytes != 0 ? layout.memory_bytes : line_bytes() * layout.height;
    mapping_bytes_ = layout.memory_page_offset + memory_bytes_;
    struct stat st;
    if (fstat(memfd_, &st) != 0 || static_cast<size_t>(st.st_size) < mapping_bytes_) {
        // The descriptor was taken over, and the destructor does not run when a constructor
        // throws, so it is closed here.
        close(memfd_);
        throw std::runtime_error("framebuffer memory: too small for the panel");
    }
    Map();
}

void Framebuffer::Map()
{
    // MAP_SHARED lets writes made through other mappings of the memfd, even in another process,
    // appear here.
    void *mapped = mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
    if (mapped == MAP_FAILED) {
        close(memfd_);
        throw std::runtime_error(std::string("framebuffer mapping: ") + strerror(errno));
    }
    mapping_ = static_cast<uint8_t *>(mapped);
    memory_ = mapping_ + layout_.memory_page_offset;
}

Framebuffer::~Framebuffer()
{
    if (mapping_ != nullptr)
        munmap(mapping_, mapping_bytes_);
    if (memfd_ >= 0)
        close(memfd_);
}

size_t Framebuffer::line_bytes() const
{
    return static_cast<size_t>(layout_.width) * (layout_.bits_per_pixel / 8);
}

std::shared_ptr<simplat::OpenFile> Framebuffer::open(int)
{
    // Every open maps the same memory, as every open of /dev/fb0 does.
    const int fd = fcntl(memfd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_shared<FramebufferFile>(fd, *this);
}

// Assembles the pixel's bytes with the lowest first, then cuts the colour fields out. At 16 bits
// the bytes 00 F8 give 0xF800, which is 0x00FF0000. The coordinates must lie inside the layout;
// they are not checked here.
uint32_t Framebuffer::pixel_rgb(unsigned int x, unsigned int y) const
{
    const unsigned int bytes = layout_.bits_per_pixel / 8;
    const uint8_t *p = memory_ + y * line_bytes() + static_cast<size_t>(x) * bytes;
    uint32_t raw = 0;
    for (unsigned int i = 0; i < bytes; i++)
        raw |= static_cast<uint32_t>(p[i]) << (8 * i);
    return (Component(raw, layout_.red) << 16) | (Component(raw, layout_.green) << 8) |
           Component(raw, layout_.blue);
}

std::shared_ptr<Framebuffer> InstallFramebuffer(const FramebufferLayout &layout, const char *path)
{
    // Made before it is registered, so a failure to get the memory throws with nothing added at
    // the path.
    auto device = std::make_shared<Framebuffer>(layout);
    simplat::add_device(path, device);
    return device;
}

} // namespace simscreen
