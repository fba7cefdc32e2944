/*
 * The driver's transfers, byte by byte. The order of every start, byte
 * and stop, the second stop after a refused data byte included, is the
 * driver's, so that bus operations (the unit of the power-cut fault) are
 * counted alike on both.
 */
#include "i2c_transfers.h"

/* The memory address, most significant byte first; 1 for no acknowledge. */
static int send_address(struct i2c_engine *e, uint32_t addr, int width)
{
	int i;

	if (width < 1 || width > 3)
		return 0;
	for (i = width - 1; i >= 0; i--) {
		if (!i2c_engine_send_byte(e, (uint8_t)(addr >> (8 * i))))
			return 1;
	}
	return 0;
}

/* Starts a transfer to `dev` with its memory address; 1 for no acknowledge. */
static int address(struct i2c_engine *e, uint8_t dev, uint32_t addr, int width)
{
	i2c_engine_send_start(e);
	return !i2c_engine_send_byte(e, (uint8_t)(dev << 1)) || send_address(e, addr, width);
}

int i2c_transfer_write(struct i2c_engine *e, uint8_t dev, uint32_t addr, int width,
		       const uint8_t *data, int len)
{
	int i;

	if (address(e, dev, addr, width))
		goto no_ack;
	for (i = 0; i < len; i++) {
		if (!i2c_engine_send_byte(e, data[i])) {
			i2c_engine_send_stop(e);
			goto no_ack;
		}
	}
	i2c_engine_send_stop(e);
	return 0;

no_ack:
	i2c_engine_send_stop(e);
	return -1;
}

int i2c_transfer_read(struct i2c_engine *e, uint8_t dev, uint32_t addr, int width, uint8_t *data,
		      int len)
{
	int i;

	if (width >= 1 && width <= 3 && address(e, dev, addr, width))
		goto no_ack;
	i2c_engine_send_start(e);
	if (!i2c_engine_send_byte(e, (uint8_t)((dev << 1) | 1)))
		goto no_ack;
	/* every byte but the last is acknowledged */
	for (i = 0; i < len; i++)
		data[i] = i2c_engine_receive_byte(e, i + 1 < len);
	i2c_engine_send_stop(e);
	return 0;

no_ack:
	i2c_engine_send_stop(e);
	return -1;
}
