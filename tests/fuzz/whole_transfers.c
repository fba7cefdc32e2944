/*
 * i2c_write and i2c_read of the driver built with OPTIC_WHOLE_TRANSFERS:
 * the same bytes on the engine of the bus they name, and the driver's
 * result codes.
 */
#include <linux/kernel.h>

#include "optic.h"
#include "sim/hw/bus_lines_model.h"
#include "sim/hw/i2c_transfers.h"
#include "tests/fuzz/whole_transfers.h"

static struct bus_lines *attached;

void whole_transfers_attach(struct bus_lines *lines)
{
    attached = lines;
}

static struct i2c_engine *engine_of(const struct i2c_bus *bus)
{
    return bus == &eeprom_at24 ? &attached->e2p : &attached->tmp;
}

int i2c_write(const struct i2c_bus *bus, u8 dev, u32 addr, int width, const u8 *data, int len)
{
    return i2c_transfer_write(engine_of(bus), dev, addr, width, data, len) ? OPT_ENOACK : 0;
}

int i2c_read(const struct i2c_bus *bus, u8 dev, u32 addr, int width, u8 *data, int len)
{
    return i2c_transfer_read(engine_of(bus), dev, addr, width, data, len) ? OPT_ENOACK : 0;
}
