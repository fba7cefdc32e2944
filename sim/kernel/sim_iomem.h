/*
 * How the kernel shim's ioremap reaches a simulated register window: the
 * driver's ioread16/iowrite16 on the mapped range are dispatched to the
 * attached operations, with the byte offset into the window.
 */
#ifndef SIM_KERNEL_SIM_IOMEM_H
#define SIM_KERNEL_SIM_IOMEM_H

#include "sim/hw/iomem_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The register window that the module's next ioremap hands out. */
void sim_iomem_attach(const struct sim_iomem_ops *ops, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
