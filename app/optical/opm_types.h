// Scalar names of the optical module services, and the laser wavelengths.
#pragma once

#include <cstdint>

typedef uint8_t U08;
typedef uint16_t U16;
typedef uint32_t U32;
typedef int32_t S32;
typedef float F32;
typedef unsigned char UCHAR;
typedef uint16_t UINT16;

enum OTDRWaveLen {
    WAVE_LEN_1310 = 0,
    WAVE_LEN_1550 = 1,
    WAVE_LEN_1625 = 2,
    WAVE_LEN_MAX = 3,
};
