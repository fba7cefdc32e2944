/*
 * A minimal FPGA register window for the driver's tests: plain 16-bit
 * registers, register 1 wired to the bus lines, and a data port (register
 * 0x13) that returns a running sample counter. Plain C, integer only.
 */
#ifndef SIM_HW_REG_WINDOW_H
#define SIM_HW_REG_WINDOW_H

#include "bus_lines.h"

#ifdef __cplusplus
extern "C" {
#endif

#define REG_WINDOW_REGS 0x80
#define REG_WINDOW_CTRLOUT 1
#define REG_WINDOW_DATA_PORT 0x13

struct reg_window {
	uint16_t regs[REG_WINDOW_REGS];
	struct bus_lines *lines;
	uint16_t next_sample;
	uint64_t reads;
	uint64_t writes;
	/* an access at an offset beyond the registers; the first such offset */
	int outside;
	unsigned long outside_offset;
};

/* Register 1 starts at the lines' idle levels (`ctrlout`). */
void reg_window_init(struct reg_window *w, struct bus_lines *lines, uint16_t ctrlout);
uint16_t reg_window_read16(void *ctx, unsigned long offset);
void reg_window_write16(void *ctx, unsigned long offset, uint16_t value);

#ifdef __cplusplus
}
#endif

#endif
