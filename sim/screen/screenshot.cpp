/*
 * Copies the framebuffer's visible pixels into an RgbImage and hands that to WritePng.
 */
#include "sim/screen/screenshot.h"

namespace simscreen
{

RgbImage ScreenImage(const Framebuffer &screen)
{
    RgbImage image;
    image.width = screen.layout().width;
    image.height = screen.layout().height;
    image.rgb.reserve(static_cast<size_t>(image.width) * image.height);
    // Rows outside, columns inside: RgbImage::at finds a pixel at y * width + x and relies on this
    // order.
    for (unsigned int y = 0; y < image.height; y++)
        for (unsigned int x = 0; x < image.width; x++)
            image.rgb.push_back(screen.pixel_rgb(x, y));
    return image;
}

bool WriteScreenPng(const Framebuffer &screen, const std::string &path, std::string &error)
{
    return WritePng(path, ScreenImage(screen), error);
}

} // namespace simscreen
