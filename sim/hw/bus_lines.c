/* Register 1's lines wired to the two buses and their devices. */
#include "bus_lines_model.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

static uint64_t now(const struct bus_lines *l)
{
	return l->eeprom.now_us ? l->eeprom.now_us(l->eeprom.clock_ctx) : 0;
}

/* Runs in the middle of a drive or a write cycle. When the cut falls on the cycle itself, the
   EEPROM tears the page here and once more after cycle_event returns non-zero; page and seed are
   the same, so the second pass leaves the same bytes. */
static void power_fail(struct bus_lines *l)
{
	l->powered = 0;
	l->cut_at = 0;
	l->e2p.dead = 1;
	l->tmp.dead = 1;
	l->e2p.sda_device = 1;
	l->tmp.sda_device = 1;
	at24c512_power_cut(&l->eeprom);
}

/* One bus operation is about to happen; non-zero if the power fails at it. */
static int operation(struct bus_lines *l, enum bus_operation kind)
{
	/* Both buses and the write cycles share this count. It rises before the comparison, so the
	   first operation is 1 and a cut_at of 0 can mean no cut. The trace also sees the operation at
	   which power fails. */
	l->operations++;
	if (l->trace)
		l->trace(l->trace_ctx, l->operations, kind);
	if (l->cut_at && l->operations == l->cut_at) {
		power_fail(l);
		return 1;
	}
	return 0;
}

static int bus_event(void *ctx, enum i2c_event event)
{
	/* The cast needs bus_operation to give the bus events the values they have in i2c_event. */
	return operation(ctx, (enum bus_operation)event);
}

static int cycle_event(void *ctx)
{
	return operation(ctx, BUS_OP_WRITE_CYCLE);
}

void bus_lines_init(struct bus_lines *l, const struct bus_lines_config *config)
{
	memset(l, 0, sizeof(*l));
	i2c_engine_init(&l->e2p);
	i2c_engine_init(&l->tmp);
	at24c512_init(&l->eeprom, BUS_EEPROM_ADDRESS);
	lm75_init(&l->sensor, BUS_SENSOR_ADDRESS);
	i2c_engine_attach(&l->e2p, &at24c512_ops, &l->eeprom);
	i2c_engine_attach(&l->tmp, &lm75_ops, &l->sensor);
	l->e2p.event = bus_event;
	/* The callbacks hold pointers to l itself, so the structure must stay where it is after this. */
	l->e2p.event_ctx = l;
	l->tmp.event = bus_event;
	l->tmp.event_ctx = l;
	/* at24c512_init clears the whole device, so its callbacks can only be set after it. */
	l->eeprom.cycle_event = cycle_event;
	l->eeprom.cycle_ctx = l;
	if (config) {
		l->eeprom.now_us = config->now_us;
		l->eeprom.clock_ctx = config->clock_ctx;
		l->eeprom.programmed = config->programmed;
		l->eeprom.programmed_ctx = config->programmed_ctx;
	}
	/* lines idle high, write protection on, as after reset */
	l->ctrlout = BUS_E2P_SDA | BUS_E2P_SCL | BUS_E2P_WP | BUS_TMP_SCL | BUS_TMP_SDA;
	l->eeprom.wp = 1;
	l->powered = 1;
}

static void levels(const struct bus_lines *l, uint16_t master, int with_devices,
		   uint8_t out[VCD_SIGNALS])
{
	int e2p_dev = with_devices ? l->e2p.sda_device : 1;
	int tmp_dev = with_devices ? l->tmp.sda_device : 1;

	out[VCD_E2P_SCL] = (master & BUS_E2P_SCL) ? 1 : 0;
	/* The data line is a wired AND: it is high only when master and device both release it. */
	out[VCD_E2P_SDA] = ((master & BUS_E2P_SDA) ? 1 : 0) & e2p_dev;
	out[VCD_E2P_WP] = (master & BUS_E2P_WP) ? 1 : 0;
	out[VCD_TMP_SCL] = (master & BUS_TMP_SCL) ? 1 : 0;
	out[VCD_TMP_SDA] = ((master & BUS_TMP_SDA) ? 1 : 0) & tmp_dev;
}

static void record(struct bus_lines *l, int answer, const uint8_t level[VCD_SIGNALS])
{
	uint64_t stamp = l->vcd.clock == VCD_TICK_PER_OPERATION ? l->line_writes : now(l);

	vcd_sample(&l->vcd, stamp, answer, level);
}

void bus_lines_write(struct bus_lines *l, uint16_t ctrlout)
{
	uint8_t level[VCD_SIGNALS];

	l->ctrlout = ctrlout;
	l->line_writes++;
	if (l->recording) {
		/* the master's change first, the devices' answer just after it */
		levels(l, ctrlout, l->powered, level);
		record(l, 0, level);
	}
	if (l->powered) {
		/* Set before the clock and data move, because a stop in this same write checks wp before
		   starting a write cycle. */
		l->eeprom.wp = (ctrlout & BUS_E2P_WP) ? 1 : 0;
		i2c_engine_drive(&l->e2p, ctrlout & BUS_E2P_SCL, ctrlout & BUS_E2P_SDA);
		/* Driving the first bus can reach the armed cut and clear powered, so it is tested again. */
		if (l->powered)
			i2c_engine_drive(&l->tmp, ctrlout & BUS_TMP_SCL, ctrlout & BUS_TMP_SDA);
	}
	if (l->recording) {
		levels(l, ctrlout, l->powered, level);
		record(l, 1, level);
	}
}

uint16_t bus_lines_read(const struct bus_lines *l, uint16_t ctrlout)
{
	/* Devices can only pull a data line low, so bits are cleared and never set. */
	uint16_t value = ctrlout;

	if (!l->powered)
		return value;
	if (!l->e2p.sda_device)
		value &= (uint16_t)~BUS_E2P_SDA;
	if (!l->tmp.sda_device)
		value &= (uint16_t)~BUS_TMP_SDA;
	return value;
}

void bus_lines_set_present(struct bus_lines *l, enum bus_device device, int present)
{
	if (device == BUS_DEVICE_EEPROM)
		l->eeprom.present = present ? 1 : 0;
	else
		l->sensor.present = present ? 1 : 0;
}

void bus_lines_set_stuck_page(struct bus_lines *l, unsigned page, int stuck)
{
	at24c512_set_stuck(&l->eeprom, page, stuck);
}

void bus_lines_arm_power_cut(struct bus_lines *l, uint64_t nth, uint32_t seed)
{
	/* Counted from now: after 10 operations, nth 3 gives 13 and the third one from here fails; 0
	   disarms. */
	l->cut_at = nth ? l->operations + nth : 0;
	l->eeprom.tear_seed = seed;
}

void bus_lines_refuse(struct bus_lines *l, int reading, uint32_t from, uint32_t length,
		      uint32_t times)
{
	at24c512_refuse(&l->eeprom, reading, from, length, times);
}

int bus_lines_power_failed(const struct bus_lines *l)
{
	return !l->powered;
}

void bus_lines_power_on(struct bus_lines *l)
{
	i2c_engine_reset(&l->e2p);
	i2c_engine_reset(&l->tmp);
	at24c512_power_on(&l->eeprom);
	lm75_power_on(&l->sensor);
	/* Levels are copied from the last word written, which is kept even while power is off, instead
	   of driven, so these assignments cause no bus event. */
	l->e2p.scl = (l->ctrlout & BUS_E2P_SCL) ? 1 : 0;
	l->e2p.sda_master = (l->ctrlout & BUS_E2P_SDA) ? 1 : 0;
	l->tmp.scl = (l->ctrlout & BUS_TMP_SCL) ? 1 : 0;
	l->tmp.sda_master = (l->ctrlout & BUS_TMP_SDA) ? 1 : 0;
	l->eeprom.wp = (l->ctrlout & BUS_E2P_WP) ? 1 : 0;
	l->cut_at = 0;
	l->powered = 1;
}

void bus_lines_reset_counts(struct bus_lines *l)
{
	l->operations = 0;
	l->line_writes = 0;
	/* cut_at is an absolute count and would mean another moment once the count restarts, so a cut
	   has to be armed after this call. */
	l->cut_at = 0;
}

uint64_t bus_lines_operations(const struct bus_lines *l)
{
	return l->operations;
}

uint64_t bus_lines_line_writes(const struct bus_lines *l)
{
	return l->line_writes;
}

void bus_lines_record(struct bus_lines *l, enum vcd_clock clock,
		      void (*emit)(void *ctx, const char *text, unsigned length), void *ctx)
{
	uint8_t level[VCD_SIGNALS];

	vcd_init(&l->vcd, clock, emit, ctx);
	l->recording = emit != 0;
	if (l->recording) {
		/* An opening sample gives the lines' levels before the first recorded write. */
		levels(l, l->ctrlout, l->powered, level);
		record(l, 0, level);
	}
}

void bus_lines_stop_recording(struct bus_lines *l)
{
	l->recording = 0;
}

void bus_lines_set_temperature(struct bus_lines *l, int32_t millicelsius)
{
	lm75_set_temperature(&l->sensor, millicelsius);
}

void bus_lines_trace(struct bus_lines *l,
		     void (*trace)(void *ctx, uint64_t operation, enum bus_operation kind),
		     void *ctx)
{
	l->trace = trace;
	l->trace_ctx = ctx;
}
