// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/*
 * Register access, the two bit-banged I2C buses on register 1, the EEPROM
 * page operations and the temperature sensor.
 *
 * Every line change is a read-modify-write of register 1, which the
 * application also writes (visible light, control values): callers hold
 * optic_lock for a whole transfer, and the application keeps off the
 * lines while the driver uses them.
 */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/io.h>
#include <linux/string.h>

#include "optic.h"

#define E2P_SDA_BIT 3
#define E2P_SCL_BIT 4
#define E2P_WP_BIT 5
#define TMP_SCL_BIT 6
#define TMP_SDA_BIT 7

#define LINE_SETTLE_US 4
#define POLL_SLEEP_MS 10
#define POLL_TRIES 21
#define WRITE_TRIES 10
#define READ_TRIES 10

u16 RdOptReg(u16 index)
{
	return ioread16((u8 __iomem *)fpga_reg_base + 2 * index);
}

u16 WrOptReg(u16 index, u16 value)
{
	void __iomem *reg = (u8 __iomem *)fpga_reg_base + 2 * index;

	(void)ioread16(reg);
	iowrite16(value, reg);
	return value;
}

int RdOptData(int count, u16 *buffer)
{
	int i;

	for (i = 0; i < count; i++)
		buffer[i] = RdOptReg(OPTIC_DATA_PORT);
	return 0;
}

static void set_line(int bit, int v)
{
	u16 value = RdOptReg(OPTIC_CTRLOUT_REG);

	if (v)
		value |= (u16)(1U << bit);
	else
		value &= (u16) ~(1U << bit);
	WrOptReg(OPTIC_CTRLOUT_REG, value);
	udelay(LINE_SETTLE_US);
}

static int get_line(int bit)
{
	u16 value = RdOptReg(OPTIC_CTRLOUT_REG);

	udelay(LINE_SETTLE_US);
	return (value >> bit) & 1;
}

void e2p_seti2c_sda(int v)
{
	set_line(E2P_SDA_BIT, v);
}

void e2p_seti2c_scl(int v)
{
	set_line(E2P_SCL_BIT, v);
}

int e2p_geti2c_sda(void)
{
	return get_line(E2P_SDA_BIT);
}

void temp_seti2c_sda(int v)
{
	set_line(TMP_SDA_BIT, v);
}

void temp_seti2c_scl(int v)
{
	set_line(TMP_SCL_BIT, v);
}

int temp_geti2c_sda(void)
{
	return get_line(TMP_SDA_BIT);
}

const struct i2c_bus eeprom_at24 = {
	.get_sda = e2p_geti2c_sda,
	.set_scl = e2p_seti2c_scl,
	.set_sda = e2p_seti2c_sda,
};

const struct i2c_bus lm75_tmp = {
	.get_sda = temp_geti2c_sda,
	.set_scl = temp_seti2c_scl,
	.set_sda = temp_seti2c_sda,
};

void i2c_start(const struct i2c_bus *bus)
{
	bus->set_sda(1);
	bus->set_scl(1);
	bus->set_sda(0);
	bus->set_scl(0);
}

void i2c_stop(const struct i2c_bus *bus)
{
	bus->set_scl(0);
	bus->set_sda(0);
	bus->set_scl(1);
	bus->set_sda(1);
}

void i2c_write_byte(const struct i2c_bus *bus, u8 byte)
{
	int i;

	for (i = 7; i >= 0; i--) {
		bus->set_scl(0);
		bus->set_sda((byte >> i) & 1);
		bus->set_scl(1);
	}
	bus->set_scl(0);
}

int i2c_check_ack(const struct i2c_bus *bus)
{
	int sda;

	bus->set_scl(0);
	bus->set_sda(1);
	bus->set_scl(1);
	sda = bus->get_sda();
	bus->set_scl(0);
	return sda;
}

/*
 * A user-space build whose bus models take whole transfers (the storage
 * fuzzer's) defines OPTIC_WHOLE_TRANSFERS and brings its own i2c_write and
 * i2c_read; every other build moves the lines itself.
 */
#ifndef OPTIC_WHOLE_TRANSFERS

/* The memory address, most significant byte first; 0 or 1 for no acknowledge. */
static int send_address(const struct i2c_bus *bus, u32 addr, int width)
{
	int i;

	if (width < 1 || width > 3)
		return 0;
	for (i = width - 1; i >= 0; i--) {
		i2c_write_byte(bus, (u8)(addr >> (8 * i)));
		if (i2c_check_ack(bus))
			return 1;
	}
	return 0;
}

int i2c_write(const struct i2c_bus *bus, u8 dev, u32 addr, int width, const u8 *data, int len)
{
	int i;

	printk(KERN_DEBUG "%s: Enter\n", "i2c_write");
	i2c_start(bus);
	i2c_write_byte(bus, (u8)(dev << 1));
	if (i2c_check_ack(bus) || send_address(bus, addr, width))
		goto no_ack;
	for (i = 0; i < len; i++) {
		i2c_write_byte(bus, data[i]);
		if (i2c_check_ack(bus)) {
			i2c_stop(bus);
			goto no_ack;
		}
	}
	i2c_stop(bus);
	return 0;

no_ack:
	i2c_stop(bus);
	printk(KERN_DEBUG "No ack, i2c_write stop.\n");
	return OPT_ENOACK;
}

int i2c_read(const struct i2c_bus *bus, u8 dev, u32 addr, int width, u8 *data, int len)
{
	int i, bit;
	u8 byte;

	printk(KERN_DEBUG "%s: Enter\n", "i2c_read");
	if (width >= 1 && width <= 3) {
		i2c_start(bus);
		i2c_write_byte(bus, (u8)(dev << 1));
		if (i2c_check_ack(bus) || send_address(bus, addr, width))
			goto no_ack;
	}
	i2c_start(bus);
	i2c_write_byte(bus, (u8)((dev << 1) | 1));
	if (i2c_check_ack(bus))
		goto no_ack;
	for (i = 0; i < len; i++) {
		bus->set_sda(1);
		byte = 0;
		for (bit = 0; bit < 8; bit++) {
			bus->set_scl(0);
			bus->set_sda(1);
			bus->set_scl(1);
			byte = (u8)((byte << 1) | bus->get_sda());
		}
		bus->set_scl(0);
		data[i] = byte;
		bus->set_scl(0);
		bus->set_sda(i + 1 < len ? 0 : 1); /* acknowledge all but the last byte */
		bus->set_scl(1);
		bus->set_scl(0);
	}
	i2c_stop(bus);
	return 0;

no_ack:
	i2c_stop(bus);
	printk(KERN_DEBUG "No ack, i2c_read stop\n");
	return OPT_ENOACK;
}

#endif /* OPTIC_WHOLE_TRANSFERS */

/*
 * Enabling and protecting nest: a layout or CRC write inside a longer write
 * sequence protects the EEPROM only when the outermost sequence ends, so
 * the rest of the sequence is not refused by the EEPROM.
 */
static int write_enable_depth;

void eeprom_write_enable(void)
{
	write_enable_depth++;
	set_line(E2P_WP_BIT, 0);
}

void eeprom_write_protect(void)
{
	if (write_enable_depth > 0)
		write_enable_depth--;
	if (write_enable_depth == 0)
		set_line(E2P_WP_BIT, 1);
}

int eeprom_read_page(u16 page_num, u8 *buff)
{
	int ret;

	printk(KERN_DEBUG "%s: Enter with page_num %d\n", "eeprom_read_page", page_num);
	if (!buff || page_num >= E2P_PAGES) {
		printk(KERN_ERR "%s: arg invalid page_num(%d).\n", "eeprom_read_page", page_num);
		return OPT_EINVAL;
	}
	ret = i2c_read(&eeprom_at24, E2P_ADDRESS, (u32)page_num * E2P_PAGE, 2, buff, E2P_PAGE);
	if (ret)
		printk(KERN_ERR "%s: i2c_read failed with error %d.\n", "eeprom_read_page", ret);
	return ret;
}

int eeprom_polling(void)
{
	u8 probe[2];

	printk(KERN_DEBUG "%s: Enter\n", "eeprom_polling");
	msleep(POLL_SLEEP_MS);
	/* the EEPROM does not acknowledge its address during a write cycle */
	return i2c_read(&eeprom_at24, E2P_ADDRESS, 0, 2, probe, 2);
}

int check_eeprom_status(void)
{
	int i, ret = 0;

	for (i = 0; i < POLL_TRIES; i++) {
		ret = eeprom_polling();
		if (ret == 0)
			return 0;
	}
	printk(KERN_ERR "eeprom poll no response.\n");
	return ret;
}

static int eeprom_write_page(u16 page, const u8 *data)
{
	int ret;

	if (!data || page >= E2P_PAGES) {
		printk(KERN_ERR "%s: arg invalid.\n", "eeprom_write_page");
		return OPT_EINVAL;
	}
	ret = i2c_write(&eeprom_at24, E2P_ADDRESS, (u32)page * E2P_PAGE, 2, data, E2P_PAGE);
	if (ret)
		printk(KERN_ERR "%s: i2c_write failed with error %d.\n", "eeprom_write_page", ret);
	return ret;
}

int eeprom_write_check(u16 eeprom_page_off, const u8 *pbuff)
{
	u8 back[E2P_PAGE];
	int i, ret = OPT_EINVAL, cmp;

	printk(KERN_DEBUG "%s: Enter with eeprom_page_off %d\n", "eeprom_write_check",
	       eeprom_page_off);
	if (check_eeprom_status())
		return OPT_EBUSY;
	for (i = 0; i < WRITE_TRIES; i++) {
		ret = eeprom_write_page(eeprom_page_off, pbuff);
		if (ret == 0)
			break;
	}
	if (ret) {
		printk(KERN_ERR "1.write check failed, write eeprom_page_off:%d\n",
		       eeprom_page_off);
		return OPT_EDATA;
	}
	/* waits out the write cycle */
	if (check_eeprom_status())
		return OPT_EBUSY;
	for (i = 0; i < READ_TRIES; i++) {
		ret = eeprom_read_page(eeprom_page_off, back);
		if (ret == 0)
			break;
	}
	if (ret) {
		printk(KERN_ERR "3. write check failed, read back PageNum:%d\n", eeprom_page_off);
		return OPT_EDATA;
	}
	cmp = memcmp(back, pbuff, E2P_PAGE);
	printk(KERN_DEBUG "%s: Leave with %d.\n", "eeprom_write_check", cmp);
	return cmp ? OPT_EDATA : 0;
}

int lm75_get_temp_reg(int *temp)
{
	u8 b[2];
	int ret, raw;

	ret = i2c_read(&lm75_tmp, LM75_ADDRESS, 0, 1, b, 2);
	if (ret) {
		printk(KERN_ERR "%s: get tmp failed with error %d.\n", "lm75_get_temp_reg", ret);
		return ret;
	}
	raw = ((b[0] << 8) | b[1]) >> 5;
	/* 11-bit two's complement in steps of 0.125 degrees */
	if (raw & 0x400)
		*temp = raw * 125 - 256000;
	else
		*temp = raw * 125;
	return 0;
}
