/*
 * CRC-32C (Castagnoli, reflected 0x82F63B78) with initial value 0 and no
 * final inversion. Every CRC already stored in the module and main-board
 * EEPROMs was made this way, so it must not be swapped for the common
 * variant: "abc" gives 0x562F9CCD and a block of zero bytes gives 0.
 */
#ifndef CRC32C_H
#define CRC32C_H

#ifdef __KERNEL__
#include <linux/types.h>
/* The kernel has a crc32c() of its own with another signature. */
#define crc32c optic_crc32c
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

uint32_t crc32c(const void *data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
