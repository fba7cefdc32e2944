/*
 * How the kernel shim's ioremap reaches a simulated register window: the
 * driver's ioread16/iowrite16 on the mapped range are dispatched to the
 * attached operations, with the byte offset into the window.
 */
#ifndef SIM_KERNEL_SIM_IOMEM_H
#define SIM_KERNEL_SIM_IOMEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sim_iomem_ops {
	uint16_t (*read16)(void *ctx, unsigned long offset);
	void (*write16)(void *ctx, unsigned long offset, uint16_t value);
};

/* The register window that the module's next ioremap hands out. */
void sim_iomem_attach(const struct sim_iomem_ops *ops, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
