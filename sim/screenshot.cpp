/*
 * Encodes the framebuffer as a PNG by hand, without an image or compression library. RawRows lays
 * the pixels out as PNG scanlines, StoredZlibStream wraps them in a zlib stream, and PutChunk
 * frames header, data and end marker, in that order, behind the signature. The whole file is built
 * in memory before it is opened, so memory use is several times the picture's size.
 */
#include "sim/screenshot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace simdev
{
namespace
{

// Most significant byte first, as PNG wants its integers: 800 becomes 00 00 03 20.
void PutBe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The CRC of PNG chunks: reflected 0xEDB88320, inverted before and after.
uint32_t ChunkCrc(const uint8_t *data, size_t size)
{
    // Built at the first call and kept; entry n is the CRC remainder of the single byte n.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written: a chunk's CRC covers the type and the data but not the
    // length. `type` has to supply four characters.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, ChunkCrc(out.data() + start, out.size() - start));
}

// The image data as a zlib stream of stored (uncompressed) deflate blocks:
// larger files, but no compression library, which the instrument's ARM
// build does not have.
std::vector<uint8_t> StoredZlibStream(const std::vector<uint8_t> &raw)
{
    std::vector<uint8_t> out = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
    size_t pos = 0;
    // Runs at least once, so even empty input gets the final block a deflate stream needs.
    do {
        // A stored block's length field has 16 bits. 70000 bytes make blocks of 65535 and 4465,
        // and only the second is marked last.
        const size_t n = std::min<size_t>(raw.size() - pos, 0xFFFF);
        out.push_back(pos + n == raw.size() ? 1 : 0); // last block?
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length again with its bits inverted, low byte first like the length; decoders check
        // one against the other.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<long>(pos),
                   raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0; // Adler-32
    for (const uint8_t byte : raw) {
        // Reducing at each byte keeps both sums below 65521, so they cannot overflow however large
        // the picture is.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(out, b << 16 | a);
    return out;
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
    const std::vector<uint8_t> packed = StoredZlibStream(RawRows(screen));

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
    // fclose stands first so that the file is closed even after a short write; it can also report
    // an error that buffering had hidden from fwrite.
    if (fclose(file) != 0 || !written) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace simdev
