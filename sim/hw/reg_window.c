/* Minimal register window behind the kernel shim's ioremap. */
#include "reg_window.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

void reg_window_init(struct reg_window *w, struct bus_lines *lines, uint16_t ctrlout)
{
	memset(w, 0, sizeof(*w));
	w->lines = lines;
	w->regs[REG_WINDOW_CTRLOUT] = ctrlout;
}

static int index_of(struct reg_window *w, unsigned long offset)
{
	/* Registers are two bytes apart, so offset 0x26 is register 0x13. An odd offset is refused
	   like one past the end, and just the first refusal is remembered. */
	if (offset % 2 || offset / 2 >= REG_WINDOW_REGS) {
		if (!w->outside) {
			w->outside = 1;
			w->outside_offset = offset;
		}
		return -1;
	}
	return (int)(offset / 2);
}

uint16_t reg_window_read16(void *ctx, unsigned long offset)
{
	struct reg_window *w = ctx;
	int i = index_of(w, offset);

	w->reads++;
	if (i < 0)
		return 0xFFFF;
	/* The counter advances with each read and wraps after 0xFFFF; a value written here is stored
	   but never read back. */
	if (i == REG_WINDOW_DATA_PORT)
		return w->next_sample++;
	/* The last written value goes along, and what the bus lines return is the answer. */
	if (i == REG_WINDOW_CTRLOUT && w->lines)
		return bus_lines_read(w->lines, w->regs[i]);
	return w->regs[i];
}

void reg_window_write16(void *ctx, unsigned long offset, uint16_t value)
{
	struct reg_window *w = ctx;
	int i = index_of(w, offset);

	w->writes++;
	if (i < 0)
		return;
	w->regs[i] = value;
	if (i == REG_WINDOW_CTRLOUT && w->lines)
		bus_lines_write(w->lines, value);
}
