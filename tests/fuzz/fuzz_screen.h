// What the decoder fuzzers draw on: a screen held in plain memory, and the
// input written to a file the decoders open by name.
#pragma once

#include "gui/framebuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A map over an 800 x 480 buffer large enough for 32 bits per pixel, at
// the given depth; made current.
GUIFBMAP *FuzzScreen(unsigned int uiPixelBits);

// Writes the bytes to this process's scratch file and returns its name.
const char *FuzzFile(const uint8_t *data, size_t size, const char *suffix);

// Decoders report refusals on standard output; the fuzzers keep it quiet.
void SilenceStandardOutput();
