/*
 * The optical module's FPGA register window as the driver's ioremap sees it:
 * 16-bit registers at byte offset 2 x index. Until a bitstream has been
 * configured the FPGA has no registers, so every read gives 0xFFFF and
 * writes are lost. Configured, the registers are plain storage except:
 *   - register 1 carries the bus lines of the module's EEPROM and
 *     temperature sensor (bus_lines.h);
 *   - register 0x17 runs the acquisition: write 1 to start, bit 7 reads set
 *     once the acquisition is ready, write 2 to capture register 0x0d's
 *     number of samples, bit 5 reads set when they are captured, write 0 to
 *     end; register 0x13 then reads the samples one by one.
 * Plain C, integer only, so that it can also run inside a kernel.
 */
#ifndef SIM_HW_FPGA_WINDOW_H
#define SIM_HW_FPGA_WINDOW_H

#include "sim/hw/bus_lines.h"
#include "sim/kernel/sim_iomem.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FPGA_WINDOW_REGS 0x80
#define FPGA_REG_CTRLOUT 0x01
#define FPGA_REG_ACQ_COUNT 0x0d
#define FPGA_REG_DATA_PORT 0x13
#define FPGA_REG_ACQ_CTRL 0x17

#define FPGA_ACQ_START 0x01
#define FPGA_ACQ_CAPTURE 0x02
#define FPGA_ACQ_DONE 0x20
#define FPGA_ACQ_READY 0x80
/* Simulated time from start to ready. */
#define FPGA_ACQ_READY_US 20000
/* The acquisition memory. */
#define FPGA_ACQ_MAX_SAMPLES 8192

/* Register 1 after configuration: every bus line released (high). */
#define FPGA_CTRLOUT_RELEASED 0x00f8

/* How many of the latest register writes the window remembers. */
#define FPGA_WRITE_TRACE 1024

/* Faults of the acquisition engine: it never reports ready (bit 7), or
 * never completes a capture (bit 5). */
#define FPGA_ACQ_FAULT_NONE 0
#define FPGA_ACQ_FAULT_NEVER_READY 1
#define FPGA_ACQ_FAULT_NEVER_DONE 2

/* Fills `count` samples of one capture; the optical model provides it. */
typedef void (*fpga_capture_fn)(void *ctx, uint16_t *samples, unsigned int count);

struct fpga_write {
	uint16_t index;
	uint16_t value;
};

enum fpga_acq_state { FPGA_ACQ_IDLE, FPGA_ACQ_ARMED, FPGA_ACQ_READY_STATE, FPGA_ACQ_CAPTURED };

struct fpga_window {
	uint16_t regs[FPGA_WINDOW_REGS];
	int configured;
	struct bus_lines *lines; /* NULL: nothing on the bus */
	uint64_t (*now_us)(void);
	fpga_capture_fn capture; /* NULL: captures read 0 */
	void *capture_ctx;
	int acq_fault; /* FPGA_ACQ_FAULT_..., set by a test */
	enum fpga_acq_state acq_state;
	uint64_t acq_start_us;
	uint16_t samples[FPGA_ACQ_MAX_SAMPLES];
	unsigned int sample_count;
	unsigned int next_sample;
	struct fpga_write trace[FPGA_WRITE_TRACE];
	unsigned long write_count;
};

/* An unconfigured FPGA whose acquisition runs on the clock `now_us`. */
void fpga_window_init(struct fpga_window *w, uint64_t (*now_us)(void));

/*
 * A configuration starts (0) or has completed (1): either way the registers
 * return to their power-on values, the bus lines are released and any
 * acquisition ends.
 */
void fpga_window_set_configured(struct fpga_window *w, int configured);
int fpga_window_configured(const struct fpga_window *w);

/* The driver's accesses, with the byte offset into the window. */
uint16_t fpga_window_read16(void *ctx, unsigned long offset);
void fpga_window_write16(void *ctx, unsigned long offset, uint16_t value);
extern const struct sim_iomem_ops fpga_window_ops;

/* Arms one of the FPGA_ACQ_FAULT_... faults (FPGA_ACQ_FAULT_NONE clears). */
void fpga_window_set_acq_fault(struct fpga_window *w, int fault);

/* A register's stored value, without side effects, for the other models. */
uint16_t fpga_window_peek(const struct fpga_window *w, unsigned int index);

/* The n-th latest write (0 = the last one); false when not remembered. */
int fpga_window_recent_write(const struct fpga_window *w, unsigned long n,
			     struct fpga_write *write);

#ifdef __cplusplus
}
#endif

#endif
