// The loops that copy and convert pixels are written for the compiler's
// vectoriser. On x86-64 a function marked with GUI_VECTOR_CLONES is built
// twice, for the baseline processor and for one with AVX2 (whose byte
// shuffles let 24-bit pixels be taken apart many at a time), and the
// version the processor can run is chosen once when the program loads.
// Elsewhere (the instrument's ARM9 has no vector unit) it is built once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define GUI_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GUI_VECTOR_CLONES
#endif
