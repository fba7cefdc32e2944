/*
 * Requests and argument records of "/dev/optic0", shared by the application
 * and mod_lightio. The numbers are part of the binary interface between the
 * two, so they are checked against the kernel's own encoding below.
 */
#ifndef OPTIC_IOCTL_H
#define OPTIC_IOCTL_H

#include "shared_assert.h"

#ifdef __KERNEL__
#include <linux/ioctl.h>
#include <linux/stddef.h>
#include <linux/types.h>
#else
#include <linux/ioctl.h>
#include <stddef.h>
#include <stdint.h>
#endif

#define OPT_IOC_MAGIC 0xF0

#define OPT_IOC_READ_REG 0xC004F000U
#define OPT_IOC_WRITE_REG 0xC004F001U
#define OPT_IOC_READ_DATA 0xC004F002U
#define OPT_IOC_GET_TEMP 0xC004F003U
#define OPT_IOC_NOP 0x0000F004U

/* Register access: the index is the bus address shifted right by one. */
typedef struct {
	uint16_t usRegIndex;
	uint16_t usRegValue;
} OPTARGUMENT;

/* Bulk read of the acquisition data port into a caller's buffer. */
typedef struct {
	int32_t iDataCnt;
	uint16_t *pDataBuf;
} OPTARG_DAT;

/* The size field of every request is that of an int, whatever the argument. */
SHARED_STATIC_ASSERT(_IOWR(OPT_IOC_MAGIC, 0, int) == OPT_IOC_READ_REG, "READ_REG encoding");
SHARED_STATIC_ASSERT(_IOWR(OPT_IOC_MAGIC, 1, int) == OPT_IOC_WRITE_REG, "WRITE_REG encoding");
SHARED_STATIC_ASSERT(_IOWR(OPT_IOC_MAGIC, 2, int) == OPT_IOC_READ_DATA, "READ_DATA encoding");
SHARED_STATIC_ASSERT(_IOWR(OPT_IOC_MAGIC, 3, int) == OPT_IOC_GET_TEMP, "GET_TEMP encoding");
SHARED_STATIC_ASSERT(_IO(OPT_IOC_MAGIC, 4) == OPT_IOC_NOP, "NOP encoding");

SHARED_STATIC_ASSERT(sizeof(OPTARGUMENT) == 4, "OPTARGUMENT is two halfwords");
SHARED_STATIC_ASSERT(offsetof(OPTARGUMENT, usRegValue) == 2, "OPTARGUMENT layout");
SHARED_STATIC_ASSERT(offsetof(OPTARG_DAT, pDataBuf) == sizeof(void *), "OPTARG_DAT layout");
SHARED_STATIC_ASSERT(sizeof(OPTARG_DAT) == 2 * sizeof(void *),
		     "OPTARG_DAT is 8 bytes on the instrument");

#endif
