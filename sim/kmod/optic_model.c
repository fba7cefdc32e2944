// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/*
 * optic_model: the optical module's hardware for the kernel test. It
 * serves the FPGA register window of mod_lightio (built with OPTIC_MODEL=y)
 * from the same bus engine, EEPROM and sensor models the simulator runs in
 * user space, and outlives the driver, so that an unload and a new load
 * find the EEPROM as the last one left it.
 *
 * "/dev/optic_model" reads and writes the EEPROM's cells directly (a test
 * plants or inspects an image there); it refuses while the window is
 * mapped, since the driver's bus transfers then own the cells.
 *
 * Parameters: temperature (thousandths of a degree Celsius, what the
 * sensor reports) and eeprom (0: no EEPROM on the bus).
 */
#include <linux/module.h>
#include <linux/kernel.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/mutex.h>
#include <linux/timekeeping.h>
#include <linux/uaccess.h>
#include <linux/vmalloc.h>

#include "../hw/bus_lines_model.h"
#include "../hw/reg_window.h"
#include "optic_model_io.h"

MODULE_LICENSE("Dual BSD/GPL");
MODULE_DESCRIPTION("Bus models behind the K750 opm register window, for tests");

/* Where the instrument's bus puts the FPGA's registers. */
#define MODEL_WINDOW_PHYS 0x30000000UL
#define MODEL_WINDOW_BYTES (REG_WINDOW_REGS * 2)

static int temperature = 25000;
module_param(temperature, int, 0444);
MODULE_PARM_DESC(temperature, "sensor temperature in thousandths of a degree Celsius");
static bool eeprom = true;
module_param(eeprom, bool, 0444);
MODULE_PARM_DESC(eeprom, "whether the EEPROM answers on its bus");

struct optic_model {
	struct bus_lines lines;
	struct reg_window window;
	struct mutex lock; /* the mapping against the cells' device */
	bool mapped;
};

static struct optic_model *model;

static uint64_t model_now_us(void *ctx)
{
	(void)ctx;
	return ktime_to_us(ktime_get());
}

static const u8 __iomem *window_base(void)
{
	return (const u8 __force __iomem *)model->window.regs;
}

void __iomem *optic_model_ioremap(resource_size_t phys, unsigned long size)
{
	void __iomem *base = NULL;

	if (phys != MODEL_WINDOW_PHYS || size > MODEL_WINDOW_BYTES) {
		pr_err("optic_model: no window at %pa (%lu bytes)\n", &phys, size);
		return NULL;
	}
	mutex_lock(&model->lock);
	if (!model->mapped) {
		model->mapped = true;
		base = (void __iomem *)window_base();
	}
	mutex_unlock(&model->lock);
	return base;
}
EXPORT_SYMBOL_GPL(optic_model_ioremap);

void optic_model_iounmap(volatile void __iomem *addr)
{
	if (addr != window_base())
		return;
	mutex_lock(&model->lock);
	model->mapped = false;
	mutex_unlock(&model->lock);
}
EXPORT_SYMBOL_GPL(optic_model_iounmap);

/* The driver serialises its accesses: the models need no lock of their own. */
unsigned int optic_model_ioread16(const void __iomem *addr)
{
	return reg_window_read16(&model->window,
				 (unsigned long)((const u8 __iomem *)addr - window_base()));
}
EXPORT_SYMBOL_GPL(optic_model_ioread16);

void optic_model_iowrite16(u16 value, void __iomem *addr)
{
	reg_window_write16(&model->window,
			   (unsigned long)((const u8 __iomem *)addr - window_base()), value);
}
EXPORT_SYMBOL_GPL(optic_model_iowrite16);

static loff_t cells_llseek(struct file *file, loff_t offset, int whence)
{
	return fixed_size_llseek(file, offset, whence, AT24C512_SIZE);
}

static ssize_t cells_transfer(void __user *buf, size_t count, loff_t *ppos, bool writing)
{
	ssize_t ret = -EBUSY;

	mutex_lock(&model->lock);
	if (!model->mapped && writing)
		ret = simple_write_to_buffer(model->lines.eeprom.mem, AT24C512_SIZE, ppos, buf,
					     count);
	else if (!model->mapped)
		ret = simple_read_from_buffer(buf, count, ppos, model->lines.eeprom.mem,
					      AT24C512_SIZE);
	mutex_unlock(&model->lock);
	return ret;
}

static ssize_t cells_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	(void)file;
	return cells_transfer(buf, count, ppos, false);
}

static ssize_t cells_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	(void)file;
	return cells_transfer((void __user *)buf, count, ppos, true);
}

static const struct file_operations cells_ops = {
	.owner = THIS_MODULE,
	.llseek = cells_llseek,
	.read = cells_read,
	.write = cells_write,
};

static struct miscdevice cells_device = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "optic_model",
	.fops = &cells_ops,
};

static int __init optic_model_init(void)
{
	const struct bus_lines_config config = {.now_us = model_now_us};
	int ret;

	model = vzalloc(sizeof(*model));
	if (!model)
		return -ENOMEM;
	mutex_init(&model->lock);
	bus_lines_init(&model->lines, &config);
	bus_lines_set_present(&model->lines, BUS_DEVICE_EEPROM, eeprom);
	bus_lines_set_temperature(&model->lines, temperature);
	reg_window_init(&model->window, &model->lines, model->lines.ctrlout);
	ret = misc_register(&cells_device);
	if (ret) {
		vfree(model);
		return ret;
	}
	pr_info("optic_model: blank EEPROM%s, sensor at %d millidegrees C\n",
		eeprom ? "" : " absent", temperature);
	return 0;
}

static void __exit optic_model_exit(void)
{
	misc_deregister(&cells_device);
	vfree(model);
}

module_init(optic_model_init);
module_exit(optic_model_exit);
