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
 *     end; register 0x13 then reads the samples one by one. The engine
 *     can be made to stall: ready, or done, never comes;
 *   - register 0x19 bits 0 and 1 read the DDR memory's status inputs
 *     (calibrated, error), which the board's memory drives: a good memory
 *     unless its owner says otherwise; the register's other bits are
 *     storage.
 * Register 1 bit 0 switches the main board's visible light source, and
 * registers 0x41 and 0x42 drive its speaker (enable, tone).
 * Plain C, integer only, so that it can also run inside a kernel.
 */
#ifndef SIM_HW_FPGA_WINDOW_H
#define SIM_HW_FPGA_WINDOW_H

#include "sim/hw/bus_lines.h"
#include "sim/hw/iomem_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FPGA_WINDOW_REGS 0x80
#define FPGA_REG_CTRLOUT 0x01
#define FPGA_REG_ACQ_COUNT 0x0d
#define FPGA_REG_DATA_PORT 0x13
#define FPGA_REG_ACQ_CTRL 0x17
#define FPGA_REG_DDR_STATUS 0x19
#define FPGA_REG_SPEAKER_ENABLE 0x41
#define FPGA_REG_SPEAKER_TONE 0x42

#define FPGA_CTRLOUT_VISIBLE_LIGHT 0x0001

#define FPGA_DDR_CALIBRATED 0x0001
#define FPGA_DDR_ERROR 0x0002
#define FPGA_DDR_STATUS_BITS (FPGA_DDR_CALIBRATED | FPGA_DDR_ERROR)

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

/* Fills `count` samples of one capture; the optical model provides it. */
typedef void (*fpga_capture_fn)(void *ctx, uint16_t *samples, unsigned int count);

struct fpga_write {
	uint16_t index;
	uint16_t value;
};

enum fpga_acq_state { FPGA_ACQ_IDLE, FPGA_ACQ_ARMED, FPGA_ACQ_READY_STATE, FPGA_ACQ_CAPTURED };

/* How the acquisition engine fails: it never reports ready (bit 7), or
 * never completes a capture (bit 5); set by a test. */
enum fpga_acq_fault { FPGA_ACQ_WORKS, FPGA_ACQ_NEVER_READY, FPGA_ACQ_NEVER_DONE };

struct fpga_window {
	uint16_t regs[FPGA_WINDOW_REGS];
	int configured;
	struct bus_lines *lines; /* NULL: nothing on the bus */
	uint64_t (*now_us)(void);
	fpga_capture_fn capture; /* NULL: captures read 0 */
	void *capture_ctx;
	enum fpga_acq_state acq_state;
	uint64_t acq_start_us;
	uint16_t samples[FPGA_ACQ_MAX_SAMPLES];
	unsigned int sample_count;
	unsigned int next_sample;
	struct fpga_write trace[FPGA_WRITE_TRACE];
	unsigned long write_count;
	uint16_t ddr_status; /* FPGA_DDR_STATUS_BITS */
	int acq_fault;	     /* enum fpga_acq_fault */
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

/* A register's stored value, without side effects, for the other models. */
uint16_t fpga_window_peek(const struct fpga_window *w, unsigned int index);

/*
 * The n-th latest write (0 = the last one); false when not remembered.
 * Other threads may read the trace while the driver writes.
 */
int fpga_window_recent_write(const struct fpga_window *w, unsigned long n,
			     struct fpga_write *write);
/* Writes since the window was made. */
unsigned long fpga_window_write_count(const struct fpga_window *w);

/* The DDR memory's status inputs, FPGA_DDR_STATUS_BITS. */
void fpga_window_set_ddr_status(struct fpga_window *w, uint16_t status);
void fpga_window_set_acq_fault(struct fpga_window *w, enum fpga_acq_fault fault);

#ifdef __cplusplus
}
#endif

#endif
