/* LM75 model: the 11-bit temperature register and the pointer protocol. */
#include "lm75.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

/* The hysteresis limit starts at 75 degrees and the over-temperature limit at 80, whole degrees in
   the high byte. Clearing the struct leaves no temperature source, so the stored 25 degrees is
   reported until a test changes it. */
void lm75_init(struct lm75 *d, uint8_t address)
{
	memset(d, 0, sizeof(*d));
	d->address = address;
	d->present = 1;
	d->millicelsius = 25000;
	d->limits[0] = 75 << 8;
	d->limits[1] = 80 << 8;
}

void lm75_power_on(struct lm75 *d)
{
	d->state = LM75_IDLE;
	d->pointer = 0;
	d->index = 0;
}

void lm75_set_temperature(struct lm75 *d, int32_t millicelsius)
{
	d->millicelsius = millicelsius;
}

/* A null `source` returns the sensor to the stored `millicelsius`. */
void lm75_set_temperature_source(struct lm75 *d, int32_t (*source)(void *ctx), void *ctx)
{
	d->die_source = source;
	d->die_source_ctx = ctx;
}

uint16_t lm75_temperature_register(const struct lm75 *d)
{
	int32_t millicelsius = d->die_source ? d->die_source(d->die_source_ctx) : d->millicelsius;
	/* 0.125 degree steps, truncated toward zero, within the 11-bit range */
	int32_t raw = millicelsius / 125;

	if (raw > 1023)
		raw = 1023;
	if (raw < -1024)
		raw = -1024;
	/* Masking keeps the low 11 bits of the two's complement: 25000 gives raw 200 and register
	   0x1900, while -125 gives raw -1 and 0xFFE0. */
	return (uint16_t)(((uint32_t)raw & 0x7FF) << 5);
}

static uint16_t register_value(const struct lm75 *d)
{
	switch (d->pointer) {
	case 0:
		return lm75_temperature_register(d);
	case 1:
		return (uint16_t)(d->config << 8);
	default:
		return d->limits[d->pointer - 2];
	}
}

static void on_start(void *dev)
{
	struct lm75 *d = dev;

	d->state = LM75_IDLE;
}

static int on_address(void *dev, uint8_t byte)
{
	struct lm75 *d = dev;

	/* A refused address leaves the state idle, as the start condition set it, so data bytes that
	   follow are refused too. */
	if (!d->present || (byte >> 1) != d->address)
		return 0;
	d->index = 0;
	if (byte & 1) {
		d->state = LM75_SENDING;
		/* The value is taken once per addressing, so both bytes come from one reading even if the
		   temperature source moves between them. */
		d->latch = register_value(d);
	} else {
		d->state = LM75_POINTER;
	}
	return 1;
}

static int on_write(void *dev, uint8_t byte)
{
	struct lm75 *d = dev;

	if (d->state == LM75_POINTER) {
		/* The mask keeps the pointer in 0 to 3, which `limits[pointer - 2]` relies on. */
		d->pointer = byte & 3;
		d->state = LM75_DATA;
		d->index = 0;
		return 1;
	}
	if (d->state != LM75_DATA)
		return 0;
	if (d->pointer == 1) {
		d->config = byte;
	} else if (d->pointer >= 2) {
		uint16_t *limit = &d->limits[d->pointer - 2];

		/* The high byte comes first; of the low byte only bit 7 is stored. Further bytes are
		   acknowledged but change nothing. */
		if (d->index == 0)
			*limit = (uint16_t)((*limit & 0x00FF) | (byte << 8));
		else if (d->index == 1)
			*limit = (uint16_t)((*limit & 0xFF00) | (byte & 0x80));
	}
	d->index++;
	return 1;
}

static uint8_t on_read(void *dev)
{
	struct lm75 *d = dev;
	uint8_t byte;

	/* one-byte configuration, two-byte registers, repeated while read */
	if (d->pointer == 1)
		byte = d->config;
	else
		byte = (d->index % 2) == 0 ? (uint8_t)(d->latch >> 8) : (uint8_t)(d->latch & 0xFF);
	d->index++;
	return byte;
}

static void on_stop(void *dev)
{
	struct lm75 *d = dev;

	d->state = LM75_IDLE;
}

const struct i2c_device_ops lm75_ops = {
	.start = on_start,
	.address = on_address,
	.write = on_write,
	.read = on_read,
	.stop = on_stop,
};
