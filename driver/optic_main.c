// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/*
 * mod_lightio: the character device "/dev/optic0" of the K750's optical
 * module, its requests, and the module's load and unload.
 *
 * One driver-wide mutex serialises every request, read, write and seek,
 * and is held for a whole EEPROM transaction: the bus lines share register
 * 1, and the storage state is changed in place by every write.
 */
#include <linux/module.h>
#include <linux/kernel.h>
#include <linux/init.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/io.h>
#include <linux/ioport.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "optic_compat.h"
#include "optic_ioctl.h"
#include "optic.h"

MODULE_LICENSE("Dual BSD/GPL");
MODULE_DESCRIPTION("Driver for K750 opm");
MODULE_VERSION("V2.0");

#define OPTIC_AREA_SIZE 0x6C00
#define OPTIC_LOFF_MAX ((loff_t)(~0ULL >> 1))
#define SAMPLE_CHUNK 64

void __iomem *fpga_reg_base;
struct module_part valid_module;
struct crc_part valid_crc;
struct buffer_part valid_buffer;
u8 buffer_id;

static struct cdev OpticDevs;
static int optic_major;
static struct class *optic_class;
static DEFINE_MUTEX(optic_lock);

static int optic_open(struct inode *inode, struct file *file)
{
	(void)inode;
	file->f_pos = 0;
	return 0;
}

static int optic_release(struct inode *inode, struct file *file)
{
	(void)inode;
	(void)file;
	return 0;
}

static loff_t optic_eeprom_llseek(struct file *file, loff_t offset, int whence)
{
	loff_t pos;

	mutex_lock(&optic_lock);
	switch (whence) {
	case 0:
		if (offset > OPTIC_AREA_SIZE)
			pos = OPTIC_AREA_SIZE;
		else if (offset < 0)
			pos = 0;
		else
			pos = offset;
		break;
	case 1:
		if (offset > 0 && file->f_pos > OPTIC_LOFF_MAX - offset)
			goto invalid;
		pos = file->f_pos + offset;
		if (pos < 0)
			goto invalid;
		break;
	case 2:
		if (offset > OPTIC_LOFF_MAX - OPTIC_AREA_SIZE)
			goto invalid;
		pos = OPTIC_AREA_SIZE + offset;
		if (pos < 0)
			goto invalid;
		break;
	default:
		goto invalid;
	}
	file->f_pos = pos;
	mutex_unlock(&optic_lock);
	return pos;

invalid:
	mutex_unlock(&optic_lock);
	return -EINVAL;
}

static ssize_t optic_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	ssize_t ret;

	mutex_lock(&optic_lock);
	ret = optic_eeprom_read(file, buf, count, ppos);
	mutex_unlock(&optic_lock);
	return ret;
}

static ssize_t optic_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	ssize_t ret;

	mutex_lock(&optic_lock);
	ret = optic_eeprom_write(file, buf, count, ppos);
	mutex_unlock(&optic_lock);
	return ret;
}

static long optic_register(unsigned int cmd, void __user *argp)
{
	OPTARGUMENT arg;

	if (copy_from_user(&arg, argp, sizeof(arg)))
		return -EFAULT;
	/* the mapping covers registers 0x00 to 0x42 and nothing else */
	if (arg.usRegIndex >= OPTIC_REG_COUNT)
		return -EINVAL;
	if (cmd == OPT_IOC_READ_REG)
		arg.usRegValue = RdOptReg(arg.usRegIndex);
	else
		arg.usRegValue = WrOptReg(arg.usRegIndex, arg.usRegValue);
	return copy_to_user(argp, &arg, sizeof(arg)) ? -EFAULT : 0;
}

static long optic_data(void __user *argp)
{
	u16 chunk[SAMPLE_CHUNK];
	OPTARG_DAT arg;
	u16 __user *dest;
	int done, n;

	if (copy_from_user(&arg, argp, sizeof(arg)))
		return -EFAULT;
	/* never a buffer sized by the caller: the samples go out in chunks */
	if (arg.iDataCnt < 0 || arg.iDataCnt > OPTIC_MAX_SAMPLES)
		return -EINVAL;
	/*
	 * The destination moves on only past a chunk that was copied, so a
	 * null buffer is refused by the copy, never offset.
	 */
	dest = (u16 __user *)arg.pDataBuf;
	for (done = 0; done < arg.iDataCnt; done += n, dest += n) {
		n = arg.iDataCnt - done;
		if (n > SAMPLE_CHUNK)
			n = SAMPLE_CHUNK;
		RdOptData(n, chunk);
		if (copy_to_user(dest, chunk, n * sizeof(u16)))
			return -EFAULT;
	}
	return copy_to_user(argp, &arg, sizeof(arg)) ? -EFAULT : 0;
}

static long optic_temperature(void __user *argp)
{
	int temp;
	int ret;

	ret = lm75_get_temp_reg(&temp);
	if (ret)
		return ret;
	return copy_to_user(argp, &temp, sizeof(temp)) ? -EFAULT : 0;
}

static long optic_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	void __user *argp = (void __user *)arg;
	long ret;

	(void)file;
	if (_IOC_TYPE(cmd) != OPT_IOC_MAGIC)
		return -ENOTTY;
	if (_IOC_DIR(cmd) != _IOC_NONE &&
	    !optic_access_ok((_IOC_DIR(cmd) & _IOC_READ) ? VERIFY_WRITE : VERIFY_READ, argp,
			     _IOC_SIZE(cmd)))
		return -EFAULT;
	mutex_lock(&optic_lock);
	if (!fpga_reg_base && cmd != OPT_IOC_NOP) {
		mutex_unlock(&optic_lock);
		return -ENODEV;
	}
	switch (cmd) {
	case OPT_IOC_READ_REG:
	case OPT_IOC_WRITE_REG:
		ret = optic_register(cmd, argp);
		break;
	case OPT_IOC_READ_DATA:
		ret = optic_data(argp);
		break;
	case OPT_IOC_GET_TEMP:
		ret = optic_temperature(argp);
		break;
	case OPT_IOC_NOP:
		ret = 0;
		break;
	default:
		ret = -ENOTTY;
		break;
	}
	mutex_unlock(&optic_lock);
	return ret;
}

static const struct file_operations optic_remap_ops = {
	.owner = THIS_MODULE,
	.llseek = optic_eeprom_llseek,
	.read = optic_read,
	.write = optic_write,
	.unlocked_ioctl = optic_ioctl,
	.open = optic_open,
	.release = optic_release,
};

static void optic_print_layout(void)
{
	printk("module_base_addr = 0x%x\n", valid_module.module_base_addr);
	printk("module_part_size = 0x%x\n", valid_module.module_part_size);
	printk("module_part_count = 0x%x\n", valid_module.module_part_count);
	printk("module_index = 0x%x\n", valid_module.module_index);
	printk("module_err = 0x%x\n", valid_module.module_err);
	printk("syspara_base_addr = 0x%x\n", valid_module.syspara_base_addr);
	printk("syspara_part_size = 0x%x\n", valid_module.syspara_part_size);
	printk("syspara_part_count = 0x%x\n", valid_module.syspara_part_count);
	printk("syspara_valid_page_cnt = 0x%x\n", valid_module.syspara_valid_page_cnt);
	printk("syspara_index = 0x%x\n", valid_module.syspara_index);
	printk("syspara_err = 0x%x\n", valid_module.syspara_err);
	printk("crc_base_addr = 0x%x\n", valid_module.crc_base_addr);
	printk("crc_part_count = 0x%x\n", valid_module.crc_part_count);
	printk("crc_index = 0x%x\n", valid_module.crc_index);
	printk("crc_err = 0x%x\n", valid_module.crc_err);
	printk("buff_base_addr = 0x%x\n", valid_module.buff_base_addr);
	printk("buff_part_count = 0x%x\n", valid_module.buff_part_count);
	printk("buffer_id = 0x%x\n", buffer_id);
	printk("buff_err = 0x%x\n", valid_module.buff_err);
}

static void optic_forget_storage(void)
{
	memset(&valid_module, 0, sizeof(valid_module));
	memset(&valid_crc, 0, sizeof(valid_crc));
	memset(&valid_buffer, 0, sizeof(valid_buffer));
	buffer_id = 0;
}

/*
 * Finds the layout, loads the CRC table and replays a pending slot: 1 when
 * the store is loaded, 0 when the EEPROM holds no layout that can be read
 * (the parameter area then has size 0), or a negative code.
 */
static int optic_load_storage(void)
{
	int ret;

	ret = module_get_valid_info(&valid_module);
	if (ret) {
		printk("%s: get valid module info failed with err %d.\n", "optic_init", ret);
		printk("%s: optic eeprom maybe not found!\n", "optic_init");
		optic_forget_storage();
		return 0;
	}
	optic_print_layout();
	ret = crc_get_valid_info(&valid_crc);
	if (ret) {
		printk("%s: get valid crc info failed with err %d.\n", "optic_init", ret);
		return ret;
	}
	ret = buffer_get_valid_info(&valid_buffer);
	if (ret) {
		printk("%s: get valid buffer info failed with err %d.\n", "optic_init", ret);
		return ret > 0 ? -EIO : ret;
	}
	if (valid_buffer.state == BUFFER_PENDING) {
		printk(KERN_INFO "valid_buffer(%d), page_addr(%d).\n", buffer_id,
		       valid_buffer.page_addr);
		ret = power_down_recovery(&valid_buffer);
		if (ret) {
			printk(KERN_ERR "%s: restore buffer data failed with err %d.\n",
			       "optic_init", ret);
			return ret;
		}
	}
	return 1;
}

/* Puts the mapped window in use and loads the store: as optic_load_storage. */
static int optic_start(void __iomem *base)
{
	int ret;

	mutex_lock(&optic_lock);
	optic_forget_storage();
	fpga_reg_base = base;
	ret = optic_load_storage();
	if (ret < 0) {
		optic_forget_storage();
		fpga_reg_base = NULL;
	}
	mutex_unlock(&optic_lock);
	return ret;
}

static void optic_stop(void)
{
	mutex_lock(&optic_lock);
	fpga_reg_base = NULL;
	optic_forget_storage();
	mutex_unlock(&optic_lock);
}

/*
 * "/dev/optic0" goes live last, once the window is mapped and the store is
 * loaded: no file can be opened on a module whose load then fails. Every
 * failure gives back, in reverse order, what the steps before it took.
 */
static int __init optic_init(void)
{
	struct optic_timeval start, end;
	struct device *node;
	void __iomem *base;
	int ret, loaded;
	dev_t devno;

	ret = alloc_chrdev_region(&devno, 0, 1, "optic");
	if (ret < 0) {
		printk(KERN_WARNING "optic: unable to get major %d\n", optic_major);
		return ret;
	}
	optic_major = MAJOR(devno);
	optic_class = optic_class_create("optic_class");
	if (IS_ERR(optic_class)) {
		printk("Err: failed to create class.\n");
		ret = -1;
		goto err_region;
	}
	/* the window is only ever mapped with its region held */
	if (!request_mem_region(OPTIC_PHYS_BASE, OPTIC_WINDOW_SIZE, "optic")) {
		printk(KERN_WARNING "optic: unable to request io memory\n");
		ret = -EBUSY;
		goto err_class;
	}
	base = optic_ioremap(OPTIC_PHYS_BASE, OPTIC_WINDOW_SIZE);
	if (!base) {
		/* every request needs the window: no device without it */
		printk(KERN_WARNING "optic: ioremap failed\n");
		printk(KERN_ERR "optic: no register window, module not loaded\n");
		ret = -ENOMEM;
		goto err_mem;
	}
	optic_gettimeofday(&start);
	loaded = optic_start(base);
	if (loaded < 0) {
		ret = loaded;
		goto err_unmap;
	}
	cdev_init(&OpticDevs, &optic_remap_ops);
	OpticDevs.owner = THIS_MODULE;
	ret = cdev_add(&OpticDevs, devno, 1);
	if (ret) {
		printk(KERN_NOTICE "Error %d adding optic%d", ret, 0);
		goto err_stop;
	}
	node = device_create(optic_class, NULL, devno, NULL, "optic%d", 0);
	if (IS_ERR(node)) {
		printk(KERN_WARNING "optic: unable to create the device node\n");
		ret = PTR_ERR(node);
		goto err_cdev;
	}
	if (loaded)
		printk("optic device installed, with major %d\n", optic_major);
	optic_gettimeofday(&end);
	printk(KERN_INFO "%s used %ld us.\n", "optic_init",
	       (long)((end.tv_sec - start.tv_sec) * 1000000 + (end.tv_usec - start.tv_usec)));
	return 0;

err_cdev:
	cdev_del(&OpticDevs);
err_stop:
	optic_stop();
err_unmap:
	iounmap(base);
err_mem:
	release_mem_region(OPTIC_PHYS_BASE, OPTIC_WINDOW_SIZE);
err_class:
	class_destroy(optic_class);
	optic_class = NULL;
err_region:
	unregister_chrdev_region(devno, 1);
	return ret;
}

static void __exit optic_exit(void)
{
	dev_t devno = MKDEV(optic_major, 0);
	void __iomem *base = fpga_reg_base;

	/* the device goes first: no request can start after this */
	device_destroy(optic_class, devno);
	cdev_del(&OpticDevs);
	optic_stop();
	iounmap(base);
	release_mem_region(OPTIC_PHYS_BASE, OPTIC_WINDOW_SIZE);
	class_destroy(optic_class);
	optic_class = NULL;
	unregister_chrdev_region(devno, 1);
	printk("optic device uninstalled\n");
}

module_init(optic_init);
module_exit(optic_exit);
