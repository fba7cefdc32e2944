/*
 * Whole transfers on one bus, byte by byte: the starts, bytes,
 * acknowledges and stops that mod_lightio's bit-banged i2c_write and
 * i2c_read put on the lines, in the same order, handed to the engine
 * without the line changes between them. A driver build whose storage
 * logic is exercised at high rates (the storage fuzzer) takes these for
 * its transfers; everything else runs the driver's own bit-banging.
 * Plain C, integer only.
 */
#ifndef SIM_HW_I2C_TRANSFERS_H
#define SIM_HW_I2C_TRANSFERS_H

#include "i2c_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writes `len` bytes to device `dev` (7-bit address) after the `width`
 * bytes of the memory address `addr` (none when width is not 1 to 3);
 * 0, or -1 when a byte was not acknowledged.
 */
int i2c_transfer_write(struct i2c_engine *e, uint8_t dev, uint32_t addr, int width,
		       const uint8_t *data, int len);
/*
 * Reads `len` (at least 1) bytes from device `dev`, first setting its
 * memory address as a write does when width is 1 to 3; 0, or -1 when a
 * byte was not acknowledged.
 */
int i2c_transfer_read(struct i2c_engine *e, uint8_t dev, uint32_t addr, int width, uint8_t *data,
		      int len);

#ifdef __cplusplus
}
#endif

#endif
