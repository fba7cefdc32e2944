/*
 * Line decoder of one I2C bus, seen from the devices. Devices change SDA
 * only while SCL is low, and only here: after the falling edge that ends a
 * bit. A start or stop is a change of the line (not of the master's drive)
 * while SCL is high, so a device that holds SDA low hides the master's
 * release, as on a real wired-AND bus.
 */
#include "i2c_engine.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

/* The byte being received at the moment of the address phase. */
#define ADDR_READ_BIT 0x01

static int line(const struct i2c_engine *e)
{
	return e->sda_master & e->sda_device;
}

/* Counts an event; on a power cut the engine stops before it happens. */
static int happens(struct i2c_engine *e, enum i2c_event ev)
{
	if (e->event && e->event(e->event_ctx, ev)) {
		e->dead = 1;
		e->sda_device = 1;
		return 0;
	}
	return 1;
}

void i2c_engine_init(struct i2c_engine *e)
{
	memset(e, 0, sizeof(*e));
	e->scl = 1;
	e->sda_master = 1;
	e->sda_device = 1;
	e->phase = I2C_IDLE;
	e->selected = -1;
}

void i2c_engine_reset(struct i2c_engine *e)
{
	e->sda_device = 1;
	e->phase = I2C_IDLE;
	e->bits = 0;
	e->shift = 0;
	e->acked = 0;
	e->selected = -1;
	e->dead = 0;
}

int i2c_engine_attach(struct i2c_engine *e, const struct i2c_device_ops *ops, void *dev)
{
	if (e->nodes >= I2C_ENGINE_MAX_DEVICES)
		return -1;
	e->devices[e->nodes].ops = ops;
	e->devices[e->nodes].dev = dev;
	e->nodes++;
	return 0;
}

int i2c_engine_sda(const struct i2c_engine *e)
{
	return line(e);
}

static struct i2c_device *selected(struct i2c_engine *e)
{
	return e->selected >= 0 ? &e->devices[e->selected] : 0;
}

static void on_start(struct i2c_engine *e)
{
	int i;

	if (!happens(e, I2C_EV_START))
		return;
	e->phase = I2C_ADDR;
	e->bits = 0;
	e->shift = 0;
	e->sda_device = 1;
	e->selected = -1;
	for (i = 0; i < e->nodes; i++)
		e->devices[i].ops->start(e->devices[i].dev);
}

static void on_stop(struct i2c_engine *e)
{
	struct i2c_device *d;

	if (!happens(e, I2C_EV_STOP))
		return;
	d = selected(e);
	e->phase = I2C_IDLE;
	e->bits = 0;
	e->sda_device = 1;
	e->selected = -1;
	if (d)
		d->ops->stop(d->dev);
}

/* The selected device puts the next byte on the bus, most significant bit first. */
static void load_byte(struct i2c_engine *e)
{
	struct i2c_device *d = selected(e);

	if (!d || !happens(e, I2C_EV_BYTE))
		return;
	e->shift = d->ops->read(d->dev);
	e->bits = 0;
	e->sda_device = (e->shift >> 7) & 1;
}

static void byte_received(struct i2c_engine *e)
{
	struct i2c_device *d;
	int i;

	if (!happens(e, I2C_EV_BYTE))
		return;
	e->acked = 0;
	if (e->phase == I2C_ADDR) {
		for (i = 0; i < e->nodes; i++) {
			if (e->devices[i].ops->address(e->devices[i].dev, e->shift)) {
				e->selected = i;
				e->acked = 1;
				break;
			}
		}
	} else {
		d = selected(e);
		e->acked = d ? d->ops->write(d->dev, e->shift) : 0;
	}
	e->sda_device = e->acked ? 0 : 1;
}

static void scl_rise(struct i2c_engine *e)
{
	int level = line(e);

	e->scl = 1;
	switch (e->phase) {
	case I2C_ADDR:
	case I2C_WRITE:
		if (e->bits < 8) {
			e->shift = (uint8_t)((e->shift << 1) | level);
			e->bits++;
		} else if (e->bits == 8) {
			e->bits = 9;
		}
		break;
	case I2C_READ:
		if (e->bits < 8) {
			e->bits++;
		} else if (e->bits == 8) {
			e->acked = level == 0;
			e->bits = 9;
		}
		break;
	case I2C_IDLE:
		break;
	}
}

/* The end of the acknowledge clock of a byte the devices received. */
static void received_byte_done(struct i2c_engine *e)
{
	uint8_t addr = e->shift;

	e->sda_device = 1;
	e->bits = 0;
	e->shift = 0;
	if (!e->acked)
		e->phase = I2C_IDLE;
	else if (e->phase == I2C_ADDR && (addr & ADDR_READ_BIT)) {
		e->phase = I2C_READ;
		load_byte(e);
	} else if (e->phase == I2C_ADDR)
		e->phase = I2C_WRITE;
}

/* The end of the acknowledge clock of a byte the selected device sent. */
static void sent_byte_done(struct i2c_engine *e)
{
	if (e->acked) {
		load_byte(e);
	} else {
		e->phase = I2C_IDLE;
		e->sda_device = 1;
		e->bits = 0;
	}
}

static void scl_fall(struct i2c_engine *e)
{
	e->scl = 0;
	switch (e->phase) {
	case I2C_ADDR:
	case I2C_WRITE:
		if (e->bits == 8)
			byte_received(e);
		else if (e->bits == 9)
			received_byte_done(e);
		break;
	case I2C_READ:
		if (e->bits >= 1 && e->bits <= 7)
			e->sda_device = (e->shift >> (7 - e->bits)) & 1;
		else if (e->bits == 8)
			e->sda_device = 1;
		else if (e->bits == 9)
			sent_byte_done(e);
		break;
	case I2C_IDLE:
		break;
	}
}

static void sda_change(struct i2c_engine *e, int sda)
{
	int before = line(e);
	int after;

	e->sda_master = sda;
	after = line(e);
	if (!e->scl || before == after)
		return;
	if (after == 0)
		on_start(e);
	else
		on_stop(e);
}

void i2c_engine_drive(struct i2c_engine *e, int scl, int sda)
{
	scl = scl ? 1 : 0;
	sda = sda ? 1 : 0;
	if (e->dead) {
		e->scl = scl;
		e->sda_master = sda;
		return;
	}
	/* Both lines changed at once: the data moves while the clock is low. */
	if (scl && !e->scl) {
		if (sda != e->sda_master)
			sda_change(e, sda);
		if (!e->dead)
			scl_rise(e);
		else
			e->scl = scl;
	} else if (!scl && e->scl) {
		scl_fall(e);
		if (sda != e->sda_master)
			sda_change(e, sda);
	} else if (sda != e->sda_master) {
		sda_change(e, sda);
	}
}

void i2c_engine_send_start(struct i2c_engine *e)
{
	if (!e->dead)
		on_start(e);
}

void i2c_engine_send_stop(struct i2c_engine *e)
{
	if (!e->dead)
		on_stop(e);
}

int i2c_engine_send_byte(struct i2c_engine *e, uint8_t byte)
{
	int acked;

	if (e->dead || (e->phase != I2C_ADDR && e->phase != I2C_WRITE))
		return 0;
	e->shift = byte;
	byte_received(e);
	if (e->dead)
		return 0;
	/* the master has seen the acknowledge before the clock falls */
	acked = e->acked;
	received_byte_done(e);
	return acked;
}

uint8_t i2c_engine_receive_byte(struct i2c_engine *e, int ack)
{
	uint8_t byte;

	if (e->dead || e->phase != I2C_READ)
		return 0xFF;
	byte = e->shift;
	e->sda_device = 1;
	e->acked = ack ? 1 : 0;
	sent_byte_done(e);
	return byte;
}
