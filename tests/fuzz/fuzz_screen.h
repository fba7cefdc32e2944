// What the decoder fuzzers draw on and read from: screens held in plain
// memory, and the input served as a file from memory through the seam, so
// that an input costs no file system work.
#pragma once

#include "gui/framebuffer.h"

#include <cstddef>
#include <cstdint>

// An 800 x 480 screen of the given depth (8, 16, 24 or 32), made current.
GUIFBMAP *FuzzScreen(unsigned int uiPixelBits);

// Serves the bytes as the file "/fuzz/input<suffix>" and returns its name.
const char *FuzzFile(const uint8_t *data, size_t size, const char *suffix);

// Decoders report refusals on standard output; the fuzzers keep it quiet.
void SilenceStandardOutput();
