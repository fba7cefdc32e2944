/*
 * The device side of one bit-banged I2C bus. The engine watches the
 * master's SCL and SDA drive, decodes start, stop, bytes and acknowledges,
 * and drives SDA low for the selected device when it acknowledges or sends
 * a 0. The line level is the wired AND of the master's and the device's
 * drive. Plain C, integer only.
 */
#ifndef SIM_HW_I2C_ENGINE_H
#define SIM_HW_I2C_ENGINE_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define I2C_ENGINE_MAX_DEVICES 4

/* What a device does on the bus; every callback gets the device's context. */
struct i2c_device_ops {
	/* A start or repeated start was seen. */
	void (*start)(void *dev);
	/* The address byte (7-bit address and direction bit); 1 to acknowledge. */
	int (*address)(void *dev, uint8_t byte);
	/* A byte the master wrote to the selected device; 1 to acknowledge. */
	int (*write)(void *dev, uint8_t byte);
	/* The next byte the selected device sends. */
	uint8_t (*read)(void *dev);
	/* A stop was seen while the device was selected. */
	void (*stop)(void *dev);
};

struct i2c_device {
	const struct i2c_device_ops *ops;
	void *dev;
};

/* The decoded bus events counted as bus operations. */
enum i2c_event {
	I2C_EV_START,
	I2C_EV_STOP,
	I2C_EV_BYTE, /* a byte received by, or about to be sent by, a device */
};

enum i2c_phase {
	I2C_IDLE,  /* no transfer, or a transfer no device takes part in */
	I2C_ADDR,  /* receiving the address byte */
	I2C_WRITE, /* the selected device receives */
	I2C_READ,  /* the selected device sends */
};

struct i2c_engine {
	int scl;	/* master's SCL drive (no device stretches the clock) */
	int sda_master; /* master's SDA drive */
	int sda_device; /* device's SDA drive: 0 pulls the line low */
	enum i2c_phase phase;
	int bits;      /* SCL rising edges in the current 9-clock frame */
	uint8_t shift; /* bits received, or the byte being sent */
	int acked;     /* the byte just received was acknowledged */
	int nodes;
	struct i2c_device devices[I2C_ENGINE_MAX_DEVICES];
	int selected; /* index into devices, -1 for none */
	/*
	 * Called before a decoded event takes effect; a non-zero result means
	 * the power failed at this event: the engine stops there and the event
	 * does not happen.
	 */
	int (*event)(void *ctx, enum i2c_event event);
	void *event_ctx;
	int dead;
};

void i2c_engine_init(struct i2c_engine *e);
/* Wires a device to the bus; 0, or -1 when the bus is full. */
int i2c_engine_attach(struct i2c_engine *e, const struct i2c_device_ops *ops, void *dev);
/* The master drives the lines to these levels (0 or 1). */
void i2c_engine_drive(struct i2c_engine *e, int scl, int sda);
/* The SDA line as sampled: the AND of both drives. */
int i2c_engine_sda(const struct i2c_engine *e);
/* Devices release the line and forget any transfer (power back on). */
void i2c_engine_reset(struct i2c_engine *e);

/*
 * A master that hands over whole bytes instead of line changes: each call
 * makes the same device calls and bus events as the lines of that start,
 * stop or byte (with its acknowledge clock) would, in a fraction of the
 * time, for models that need no line-level timing. The master's line
 * levels are left as they are.
 */
void i2c_engine_send_start(struct i2c_engine *e);
void i2c_engine_send_stop(struct i2c_engine *e);
/* An address or data byte; 1 when a device acknowledged it. */
int i2c_engine_send_byte(struct i2c_engine *e, uint8_t byte);
/*
 * The byte the selected device sends, acknowledged (ack non-zero: the
 * device goes on to the next) or not; 0xFF when no device sends.
 */
uint8_t i2c_engine_receive_byte(struct i2c_engine *e, int ack);

#ifdef __cplusplus
}
#endif

#endif
