/*
 * Recorder of the bus lines of register 1 as a Value Change Dump, the text
 * format logic-analyser software (PulseView, GTKWave) opens and decodes.
 * The recorder formats the text itself and hands it to a sink, so the
 * model stays free of library calls. Plain C, integer only.
 *
 * Time: the timescale is 100 ns and time 0 is the first sample (the
 * recording's start: the power-on, for a trace of the instrument). A
 * master's line change is stamped at ten units per line operation
 * (VCD_TICK_PER_OPERATION) or per microsecond of simulated time
 * (VCD_TICK_SIMULATED_US); a device's answer to it one unit later, so a
 * decoder always sees data move after the clock edge.
 */
#ifndef SIM_HW_VCD_H
#define SIM_HW_VCD_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum vcd_signal {
	VCD_E2P_SCL,
	VCD_E2P_SDA,
	VCD_E2P_WP,
	VCD_TMP_SCL,
	VCD_TMP_SDA,
	VCD_SIGNALS,
};

enum vcd_clock {
	VCD_TICK_PER_OPERATION,
	VCD_TICK_SIMULATED_US,
};

struct vcd_recorder {
	void (*emit)(void *ctx, const char *text, unsigned length);
	void *ctx;
	enum vcd_clock clock;
	int started;
	uint64_t origin; /* the stamp of the first sample: time 0 */
	uint64_t last_time;
	uint8_t level[VCD_SIGNALS];
};

void vcd_init(struct vcd_recorder *r, enum vcd_clock clock,
	      void (*emit)(void *ctx, const char *text, unsigned length), void *ctx);
/*
 * The lines after a change: `stamp` is the operation number or the
 * simulated microsecond, `answer` 1 for a device's reaction to the master.
 * The header and the initial values are written with the first sample.
 */
void vcd_sample(struct vcd_recorder *r, uint64_t stamp, int answer,
		const uint8_t level[VCD_SIGNALS]);

#ifdef __cplusplus
}
#endif

#endif
