// The loops that copy and convert pixels are written for the compiler's
// vectoriser. On x86-64 a function marked with GUI_VECTOR_CLONES is built
// twice, for the baseline processor and for one with AVX2 (whose byte
// shuffles let 24-bit pixels be taken apart many at a time), and the
// version the processor can run is chosen once when the program loads.
// Elsewhere (the instrument's ARM9 has no vector unit) it is built once.
//
// Where the vectoriser cannot find what a loop needs, the AVX2 version is
// written by hand: the plain function is marked GUI_BASELINE_VERSION, its
// twin of the same name GUI_AVX2_VERSION (only where GUI_AVX2_VERSIONS is
// defined), and the loader chooses between them the same way. Such a pair
// has external linkage: in an unnamed namespace clang takes the twin for
// an unused function.
#pragma once

// The thread sanitizer's instrumentation cannot run in the code that
// chooses the version, which runs before the sanitizer is set up: its
// builds have the baseline version only, and so does a build that defines
// GUI_NO_VECTOR_CLONES itself (the scalar figures of bench/instructions.sh).
#if defined(__SANITIZE_THREAD__)
#define GUI_NO_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GUI_NO_VECTOR_CLONES
#endif
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(GUI_NO_VECTOR_CLONES)
#define GUI_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define GUI_AVX2_VERSIONS
#define GUI_BASELINE_VERSION __attribute__((target("default")))
#define GUI_AVX2_VERSION __attribute__((target("avx2")))
#else
#define GUI_VECTOR_CLONES
#define GUI_BASELINE_VERSION
#endif
