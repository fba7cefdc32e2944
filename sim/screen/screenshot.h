// Screenshots of the simulated screen as PNG files, so that what the
// instrument shows can be looked at and compared.
#pragma once

#include "sim/screen/framebuffer.h"
#include "sim/screen/png_image.h"

#include <string>

namespace simscreen
{

// The visible area as the panel shows it.
RgbImage ScreenImage(const Framebuffer &screen);

// Writes the visible area as an 8-bit RGB PNG; false with `error` filled
// when the file cannot be written.
bool WriteScreenPng(const Framebuffer &screen, const std::string &path, std::string &error);

} // namespace simscreen
