/*
 * Answers a driver's 16-bit register accesses from an array in memory, with side effects at a few
 * indexes. Accesses arrive through fpga_window_ops, become an index, and are lost or read 0xffff
 * until fpga_window_set_configured stores 1. The acquisition steps from idle through armed and
 * ready to captured only as the driver reads and writes, since nothing runs in the background.
 * fpga_window_init must come first, because it clears the whole window, including the bus and
 * capture hooks.
 */
#include "sim/hw/fpga_window.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

/*
 * The other models read the registers from their own threads while the
 * driver writes them, so every register access is atomic.
 */
static uint16_t load_reg(const struct fpga_window *w, unsigned int index)
{
	return __atomic_load_n(&w->regs[index], __ATOMIC_RELAXED);
}

static void store_reg(struct fpga_window *w, unsigned int index, uint16_t value)
{
	__atomic_store_n(&w->regs[index], value, __ATOMIC_RELAXED);
}

static void power_on_registers(struct fpga_window *w)
{
	unsigned int i;

	for (i = 0; i < FPGA_WINDOW_REGS; i++)
		store_reg(w, i, 0);
	store_reg(w, FPGA_REG_CTRLOUT, FPGA_CTRLOUT_RELEASED);
	w->acq_state = FPGA_ACQ_IDLE;
	/* With a zero count the data port reads 0, so old samples need no clearing here. */
	w->sample_count = 0;
	w->next_sample = 0;
}

void fpga_window_init(struct fpga_window *w, uint64_t (*now_us)(void))
{
	memset(w, 0, sizeof(*w));
	w->now_us = now_us;
	w->ddr_status = FPGA_DDR_CALIBRATED;
	power_on_registers(w);
}

void fpga_window_set_configured(struct fpga_window *w, int configured)
{
	power_on_registers(w);
	/* While configuring the pins float up, and the new design starts with
	 * them released: either way the devices see every line high. */
	if (w->lines)
		bus_lines_write(w->lines, FPGA_CTRLOUT_RELEASED);
	/* Pairs with the acquire load in fpga_window_configured: a thread that sees 1 also sees the
	   registers reset above. */
	__atomic_store_n(&w->configured, configured ? 1 : 0, __ATOMIC_RELEASE);
}

int fpga_window_configured(const struct fpga_window *w)
{
	return __atomic_load_n(&w->configured, __ATOMIC_ACQUIRE);
}

uint16_t fpga_window_peek(const struct fpga_window *w, unsigned int index)
{
	return index < FPGA_WINDOW_REGS ? load_reg(w, index) : 0xffff;
}

static void capture_samples(struct fpga_window *w)
{
	unsigned int count = load_reg(w, FPGA_REG_ACQ_COUNT);

	/* The register can hold up to 0xffff, but the buffer ends at 8192 samples. */
	if (count > FPGA_ACQ_MAX_SAMPLES)
		count = FPGA_ACQ_MAX_SAMPLES;
	/* Samples the capture hook leaves unfilled, or all of them without a hook, read as 0. */
	memset(w->samples, 0, sizeof(w->samples));
	if (w->capture)
		w->capture(w->capture_ctx, w->samples, count);
	w->sample_count = count;
	w->next_sample = 0;
	w->acq_state = FPGA_ACQ_CAPTURED;
}

static int acq_fault(const struct fpga_window *w, enum fpga_acq_fault fault)
{
	return __atomic_load_n(&w->acq_fault, __ATOMIC_RELAXED) == (int)fault;
}

static void write_acq_ctrl(struct fpga_window *w, uint16_t value)
{
	/* Values are matched whole, not bit by bit: 3 is stored in the register but changes no state.
	   A start is accepted in any state and restarts the wait. */
	if (value == FPGA_ACQ_START) {
		w->acq_state = FPGA_ACQ_ARMED;
		w->acq_start_us = w->now_us();
		w->sample_count = 0;
	} else if (value == FPGA_ACQ_CAPTURE) {
		/* A capture before the acquisition is ready is ignored. */
		if (w->acq_state == FPGA_ACQ_READY_STATE && !acq_fault(w, FPGA_ACQ_NEVER_DONE))
			capture_samples(w);
	} else if (value == 0) {
		w->acq_state = FPGA_ACQ_IDLE;
	}
}

static uint16_t read_acq_status(struct fpga_window *w)
{
	uint16_t status = 0;

	/* Readiness is worked out only here, so a capture is ignored until a status read has seen the
	   wait over. Started at 5000 us, a read at 24999 still finds it armed and one at 25000 makes
	   it ready. */
	if (w->acq_state == FPGA_ACQ_ARMED && !acq_fault(w, FPGA_ACQ_NEVER_READY) &&
	    w->now_us() - w->acq_start_us >= FPGA_ACQ_READY_US)
		w->acq_state = FPGA_ACQ_READY_STATE;
	if (w->acq_state == FPGA_ACQ_READY_STATE || w->acq_state == FPGA_ACQ_CAPTURED)
		status |= FPGA_ACQ_READY;
	if (w->acq_state == FPGA_ACQ_CAPTURED)
		status |= FPGA_ACQ_DONE;
	/* Bits 5 and 7 come from the state, never from the stored value: after a capture command of
	   0x02 has completed, the register reads 0xa2. */
	return (load_reg(w, FPGA_REG_ACQ_CTRL) & ~(FPGA_ACQ_READY | FPGA_ACQ_DONE)) | status;
}

static uint16_t read_data_port(struct fpga_window *w)
{
	/* Reading past the last sample gives 0 and does not advance. */
	if (w->next_sample >= w->sample_count)
		return 0;
	return w->samples[w->next_sample++];
}

uint16_t fpga_window_read16(void *ctx, unsigned long offset)
{
	struct fpga_window *w = ctx;
	/* Byte offset 0x2e gives index 0x17; offset 0x100 gives 0x80, the first one out of range. */
	unsigned long index = offset / 2;

	if (!fpga_window_configured(w) || index >= FPGA_WINDOW_REGS)
		return 0xffff;
	switch (index) {
	case FPGA_REG_CTRLOUT:
		if (w->lines)
			return bus_lines_read(w->lines, load_reg(w, index));
		return load_reg(w, index);
	case FPGA_REG_DATA_PORT:
		return read_data_port(w);
	case FPGA_REG_ACQ_CTRL:
		return read_acq_status(w);
	case FPGA_REG_DDR_STATUS:
		return (load_reg(w, index) & ~FPGA_DDR_STATUS_BITS) |
		       __atomic_load_n(&w->ddr_status, __ATOMIC_RELAXED);
	default:
		return load_reg(w, index);
	}
}

static void remember_write(struct fpga_window *w, unsigned int index, uint16_t value)
{
	/* The separate load and store of the count lose no writes only while a single thread writes
	   registers. */
	unsigned long count = __atomic_load_n(&w->write_count, __ATOMIC_RELAXED);
	struct fpga_write write = {.index = (uint16_t)index, .value = value};

	/* Index and value are stored as one unit, so a reader cannot pair the index of one write with
	   the value of another. */
	__atomic_store(&w->trace[count % FPGA_WRITE_TRACE], &write, __ATOMIC_RELAXED);
	/* Published after the entry, so a reader that sees the new count also finds the entry filled. */
	__atomic_store_n(&w->write_count, count + 1, __ATOMIC_RELEASE);
}

void fpga_window_write16(void *ctx, unsigned long offset, uint16_t value)
{
	struct fpga_window *w = ctx;
	unsigned long index = offset / 2;

	if (!fpga_window_configured(w) || index >= FPGA_WINDOW_REGS)
		return;
	remember_write(w, index, value);
	store_reg(w, index, value);
	if (index == FPGA_REG_CTRLOUT && w->lines)
		bus_lines_write(w->lines, value);
	else if (index == FPGA_REG_ACQ_CTRL)
		write_acq_ctrl(w, value);
}

unsigned long fpga_window_write_count(const struct fpga_window *w)
{
	return __atomic_load_n(&w->write_count, __ATOMIC_ACQUIRE);
}

int fpga_window_recent_write(const struct fpga_window *w, unsigned long n, struct fpga_write *write)
{
	unsigned long count = fpga_window_write_count(w);

	if (n >= count || n >= FPGA_WRITE_TRACE)
		return 0;
	/* With 1030 writes counted, n = 0 reads slot 1029 % 1024 = 5. */
	__atomic_load(&w->trace[(count - 1 - n) % FPGA_WRITE_TRACE], write, __ATOMIC_RELAXED);
	return 1;
}

void fpga_window_set_ddr_status(struct fpga_window *w, uint16_t status)
{
	__atomic_store_n(&w->ddr_status, (uint16_t)(status & FPGA_DDR_STATUS_BITS),
			 __ATOMIC_RELAXED);
}

void fpga_window_set_acq_fault(struct fpga_window *w, enum fpga_acq_fault fault)
{
	__atomic_store_n(&w->acq_fault, (int)fault, __ATOMIC_RELAXED);
}

const struct sim_iomem_ops fpga_window_ops = {
	.read16 = fpga_window_read16,
	.write16 = fpga_window_write16,
};
