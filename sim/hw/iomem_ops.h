/*
 * A register window as the driver's ioread16/iowrite16 reach it: 16-bit
 * reads and writes at a byte offset into the window. The kernel shim
 * dispatches a mapped range to such operations (sim/kernel/sim_iomem.h).
 */
#ifndef SIM_HW_IOMEM_OPS_H
#define SIM_HW_IOMEM_OPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sim_iomem_ops {
	uint16_t (*read16)(void *ctx, unsigned long offset);
	void (*write16)(void *ctx, unsigned long offset, uint16_t value);
};

#ifdef __cplusplus
}
#endif

#endif
