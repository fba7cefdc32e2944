/*
 * LM75 temperature sensor: a register pointer written as the first data
 * byte, register 0 the temperature in the 11-bit format (0.125 degree
 * steps, two's complement, left-aligned in 16 bits), register 1 the
 * configuration, 2 and 3 the hysteresis and over-temperature limits.
 * Plain C, integer only.
 */
#ifndef SIM_HW_LM75_H
#define SIM_HW_LM75_H

#include "i2c_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

enum lm75_state {
	LM75_IDLE,
	LM75_POINTER, /* addressed for writing: the pointer is next */
	LM75_DATA,    /* register data written */
	LM75_SENDING,
};

struct lm75 {
	uint8_t address;
	int present;
	int32_t millicelsius; /* the die temperature a test set */
	/* When set, the die temperature comes from here at every reading
	 * instead (the thermal model). */
	int32_t (*die_source)(void *ctx);
	void *die_source_ctx;
	enum lm75_state state;
	uint8_t pointer;
	int index; /* byte of the register being transferred */
	uint8_t config;
	uint16_t limits[2]; /* hysteresis, over-temperature */
	uint16_t latch;	    /* register value latched for the transfer */
};

extern const struct i2c_device_ops lm75_ops;

void lm75_init(struct lm75 *d, uint8_t address);
void lm75_set_temperature(struct lm75 *d, int32_t millicelsius);
void lm75_set_temperature_source(struct lm75 *d, int32_t (*source)(void *ctx), void *ctx);
/* The temperature register as the sensor reports it. */
uint16_t lm75_temperature_register(const struct lm75 *d);
void lm75_power_on(struct lm75 *d);

#ifdef __cplusplus
}
#endif

#endif
