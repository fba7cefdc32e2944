#include "sim/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace simdev
{
namespace
{

void PutBe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBe32(out, static_cast<uint32_t>(crc));
}

// Rows of filter byte 0 followed by red, green, blue.
std::vector<uint8_t> RawRows(const Framebuffer &screen)
{
    const FramebufferLayout &layout = screen.layout();
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(layout.height) * (1 + 3 * layout.width));
    for (unsigned int y = 0; y < layout.height; y++) {
        raw.push_back(0);
        for (unsigned int x = 0; x < layout.width; x++) {
            const uint32_t rgb = screen.pixel_rgb(x, y);
            raw.push_back(static_cast<uint8_t>(rgb >> 16));
            raw.push_back(static_cast<uint8_t>(rgb >> 8));
            raw.push_back(static_cast<uint8_t>(rgb));
        }
    }
    return raw;
}

} // namespace

bool WriteScreenPng(const Framebuffer &screen, const std::string &path, std::string &error)
{
    const std::vector<uint8_t> raw = RawRows(screen);
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        error = "cannot compress the screen";
        return false;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    PutBe32(header, screen.layout().width);
    PutBe32(header, screen.layout().height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});

    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    if (fclose(file) != 0 || !written) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace simdev
