/*
 * Forced into every file of mod_lightio when it is built with
 * OPTIC_MODEL=y: the register window the driver maps and accesses is then
 * the one optic_model.ko serves from the bus models, and no physical
 * address is ever touched. The real build never sees this file.
 *
 * The kernel headers the driver uses come first, so that only the
 * driver's own calls are redirected.
 */
#ifndef OPTIC_MODEL_IO_H
#define OPTIC_MODEL_IO_H

#include <linux/types.h>
#include <linux/module.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/delay.h>
#include <linux/io.h>
#include <linux/ioport.h>
#include <linux/uaccess.h>

void __iomem *optic_model_ioremap(resource_size_t phys, unsigned long size);
void optic_model_iounmap(volatile void __iomem *addr);
unsigned int optic_model_ioread16(const void __iomem *addr);
void optic_model_iowrite16(u16 value, void __iomem *addr);

#undef ioremap
#undef iounmap
#undef ioread16
#undef iowrite16
#define ioremap optic_model_ioremap
#define iounmap optic_model_iounmap
#define ioread16 optic_model_ioread16
#define iowrite16 optic_model_iowrite16

#endif
