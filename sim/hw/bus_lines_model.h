/*
 * The devices on register 1's lines: an I2C engine per bus, the module
 * EEPROM (AT24C512 at 0x51) on the EEPROM bus and the temperature sensor
 * (LM75 at 0x4F) on the sensor bus, with the faults a test can arm and the
 * line recorder. Plain C, integer only: the memory is the caller's
 * (bus_lines_init) or the host's (bus_lines_create in bus_lines_alloc.c).
 *
 * A bus operation, the unit of the power-cut fault, is one decoded event on
 * either bus: a start, a stop, a byte received or sent by a device, and the
 * write cycle the EEPROM starts at a stop. The power fails just before the
 * armed operation: that operation and everything after it never happen; a
 * cut at a write cycle leaves its page torn.
 */
#ifndef SIM_HW_BUS_LINES_MODEL_H
#define SIM_HW_BUS_LINES_MODEL_H

#include "bus_lines.h"
#include "at24c512.h"
#include "i2c_engine.h"
#include "lm75.h"
#include "vcd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Register 1 bits */
#define BUS_E2P_SDA 0x0008
#define BUS_E2P_SCL 0x0010
#define BUS_E2P_WP 0x0020
#define BUS_TMP_SCL 0x0040
#define BUS_TMP_SDA 0x0080

#define BUS_EEPROM_ADDRESS 0x51
#define BUS_SENSOR_ADDRESS 0x4F

/* Kinds of bus operation, as reported to a trace. */
enum bus_operation {
	BUS_OP_START = I2C_EV_START,
	BUS_OP_STOP = I2C_EV_STOP,
	BUS_OP_BYTE = I2C_EV_BYTE,
	BUS_OP_WRITE_CYCLE,
};

enum bus_device {
	BUS_DEVICE_EEPROM,
	BUS_DEVICE_SENSOR,
};

struct bus_lines_config {
	/* simulated time in microseconds (write cycle, recorder) */
	uint64_t (*now_us)(void *ctx);
	void *clock_ctx;
	/* told after an EEPROM page's cells changed, e.g. to keep them in a file */
	void (*programmed)(void *ctx, unsigned page, const uint8_t *data);
	void *programmed_ctx;
};

struct bus_lines {
	struct i2c_engine e2p;
	struct i2c_engine tmp;
	struct at24c512 eeprom;
	struct lm75 sensor;
	uint16_t ctrlout; /* the master's drive, as last written */
	int powered;
	uint64_t operations;  /* bus operations since the count was reset */
	uint64_t cut_at;      /* operation at which the power fails; 0 for none */
	uint64_t line_writes; /* writes of register 1 since the count was reset */
	int recording;
	struct vcd_recorder vcd;
	void (*trace)(void *ctx, uint64_t operation, enum bus_operation kind);
	void *trace_ctx;
};

void bus_lines_init(struct bus_lines *lines, const struct bus_lines_config *config);

/* Faults */
void bus_lines_set_present(struct bus_lines *lines, enum bus_device device, int present);
void bus_lines_set_stuck_page(struct bus_lines *lines, unsigned page, int stuck);
/*
 * The power fails at the `nth` bus operation from now (1 for the very next
 * one); a torn page's bytes are chosen from `seed`. 0 disarms.
 */
void bus_lines_arm_power_cut(struct bus_lines *lines, uint64_t nth, uint32_t seed);
int bus_lines_power_failed(const struct bus_lines *lines);
/* The EEPROM refuses transfers at some addresses (see at24c512_refuse). */
void bus_lines_refuse(struct bus_lines *lines, int reading, uint32_t from, uint32_t length,
		      uint32_t times);
/* Power back on: the devices forget any transfer; the EEPROM keeps its cells. */
void bus_lines_power_on(struct bus_lines *lines);

/* Counters */
void bus_lines_reset_counts(struct bus_lines *lines);
uint64_t bus_lines_operations(const struct bus_lines *lines);
uint64_t bus_lines_line_writes(const struct bus_lines *lines);

/* Line recorder: every change of both buses' lines, as a VCD text. */
void bus_lines_record(struct bus_lines *lines, enum vcd_clock clock,
		      void (*emit)(void *ctx, const char *text, unsigned length), void *ctx);
void bus_lines_stop_recording(struct bus_lines *lines);

/* Tells every bus operation as it happens (NULL: none). */
void bus_lines_trace(struct bus_lines *lines,
		     void (*trace)(void *ctx, uint64_t operation, enum bus_operation kind),
		     void *ctx);

/* The temperature the sensor reports, in thousandths of a degree Celsius. */
void bus_lines_set_temperature(struct bus_lines *lines, int32_t millicelsius);

#ifdef __cplusplus
}
#endif

#endif
