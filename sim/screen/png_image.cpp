/*
 * Converts between RgbImage pixels, packed as 0x00RRGGBB, and the tightly packed red, green, blue
 * bytes that libpng's simplified API takes and gives. WritePng goes through a ".part" file that is
 * renamed at the end, so a failure leaves any earlier picture under the real name alone. ReadPng
 * works in two libpng steps, with the format and buffer settled between them.
 */
#include "sim/screen/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace simscreen
{

// The simplified API keeps libpng's longjmp error handling inside libpng,
// away from C++ frames.
bool WritePng(const std::string &path, const RgbImage &image, std::string &error)
{
    // libpng gets no buffer length, so image.rgb must hold width * height pixels. 0x00123456
    // becomes the bytes 12 34 56.
    std::vector<uint8_t> bytes;
    bytes.reserve(image.rgb.size() * 3);
    for (uint32_t pixel : image.rgb) {
        bytes.push_back(static_cast<uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<uint8_t>(pixel));
    }
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    // Whole under its name or not there: a reader that sees the file sees
    // all of it.
    const std::string partial = path + ".part";
    if (png_image_write_to_file(&png, partial.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        error = path + ": " + png.message;
        remove(partial.c_str());
        return false;
    }
    if (rename(partial.c_str(), path.c_str()) != 0) {
        error = path + ": " + strerror(errno);
        remove(partial.c_str());
        return false;
    }
    return true;
}

std::optional<RgbImage> ReadPng(const std::string &path, std::string &error)
{
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = path + ": " + png.message;
        return std::nullopt;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    RgbImage image;
    image.width = png.width;
    image.height = png.height;
    image.rgb.reserve(static_cast<size_t>(png.width) * png.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        image.rgb.push_back((static_cast<uint32_t>(bytes[i]) << 16) |
                            (static_cast<uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2]);
    return image;
}

} // namespace simscreen
