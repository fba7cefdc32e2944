/*
 * Encodes a picture in memory as one complete byte vector and only then touches the disk.
 * EncodeBmp checks the picture first, so the row and palette code behind it can index without
 * further tests. Header, colour table and rows are appended strictly in file order. WriteBmpFile
 * takes an empty result as a refusal and removes the file again when writing fails.
 */
#include "tools/bitmaps/bmp_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

void PutLe(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

size_t TableEntries(unsigned int depth)
{
    return depth == 1 ? 2 : depth == 8 ? 256 : 0;
}

// The palette limit also makes depth 24 carry no palette, since its table has 0 entries. At depths
// 1 and 8 each index must lie inside the given palette, not merely inside the padded table.
bool Consistent(const BmpPicture &picture)
{
    const size_t per_pixel = picture.depth == 24 ? 3 : 1;
    if (picture.depth != 1 && picture.depth != 8 && picture.depth != 24)
        return false;
    if (picture.pixels.size() != per_pixel * picture.width * picture.height ||
        picture.palette.size() > TableEntries(picture.depth))
        return false;
    for (size_t i = 0; per_pixel == 1 && i < picture.pixels.size(); i++) {
        if (picture.pixels[i] >= picture.palette.size())
            return false;
    }
    return true;
}

// One stored row: the pixels of `row` packed at the depth, zero padded.
void PutRow(std::vector<uint8_t> &out, const BmpPicture &picture, uint32_t row, size_t stored)
{
    const size_t start = out.size();
    // The zero fill supplies the row padding and lets the 1-bit case OR its bits in. dst is taken
    // only afterwards because resize may move the buffer.
    out.resize(start + stored, 0);
    uint8_t *dst = &out[start];
    for (uint32_t x = 0; x < picture.width; x++) {
        const size_t i = static_cast<size_t>(row) * picture.width + x;
        if (picture.depth == 24) {
            dst[3 * x] = picture.pixels[3 * i + 2];
            dst[3 * x + 1] = picture.pixels[3 * i + 1];
            dst[3 * x + 2] = picture.pixels[3 * i];
        } else if (picture.depth == 8) {
            dst[x] = picture.pixels[i];
        } else if (picture.pixels[i] != 0) {
            // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
            dst[x / 8] = static_cast<uint8_t>(dst[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

} // namespace

std::vector<uint8_t> EncodeBmp(const BmpPicture &picture)
{
    if (!Consistent(picture))
        return {};
    const size_t entries = TableEntries(picture.depth);
    // Bits rounded up to whole 32-bit words: 3 pixels at depth 24 are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    const size_t stored = (static_cast<size_t>(picture.width) * picture.depth + 31) / 32 * 4;
    const auto data_offset = static_cast<uint32_t>(54 + 4 * entries);
    const auto file_size = static_cast<uint32_t>(data_offset + stored * picture.height);

    std::vector<uint8_t> out;
    out.reserve(file_size);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, file_size, 4);
    PutLe(out, 0, 4);
    PutLe(out, data_offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, picture.width, 4);
    PutLe(out, picture.height, 4);
    PutLe(out, 1, 2); // planes
    PutLe(out, picture.depth, 2);
    PutLe(out, 0, 4); // uncompressed
    PutLe(out, static_cast<uint32_t>(stored * picture.height), 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, static_cast<uint32_t>(entries), 4);
    PutLe(out, 0, 4);
    for (size_t i = 0; i < entries; i++) {
        const uint32_t rgb = i < picture.palette.size() ? picture.palette[i] : 0;
        out.push_back(static_cast<uint8_t>(rgb));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(0);
    }
    // Bottom row first, as the positive height in the header declares.
    for (uint32_t row = picture.height; row-- > 0;)
        PutRow(out, picture, row, stored);
    return out;
}

bool WriteBmpFile(const BmpPicture &picture, const std::string &path, std::string &error)
{
    const std::vector<uint8_t> bytes = EncodeBmp(picture);
    if (bytes.empty()) {
        error = path + ": inconsistent picture";
        return false;
    }
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is tested first so that the file is closed even after a short write; its own failure
    // counts because buffered bytes may reach the disk only then.
    if (fclose(file) != 0 || !written) {
        error = path + ": write failed";
        remove(path.c_str());
        return false;
    }
    return true;
}
