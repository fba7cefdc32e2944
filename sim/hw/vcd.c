/* Value Change Dump writer for the two buses of register 1. */
#include "vcd.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

static const char *const names[VCD_SIGNALS] = {
	"e2p_scl", "e2p_sda", "e2p_wp", "tmp_scl", "tmp_sda",
};

static unsigned length_of(const char *s)
{
	unsigned n = 0;

	while (s[n])
		n++;
	return n;
}

static void put(struct vcd_recorder *r, const char *s)
{
	r->emit(r->ctx, s, length_of(s));
}

/* The digits are filled in from the end of the buffer, as division yields the lowest first; 120
   becomes "#120" and a newline. The loop body runs at least once, so 0 still prints a digit. The
   largest 64-bit time has 20 digits, which with '#', newline and terminator fits in 24. */
static void put_time(struct vcd_recorder *r, uint64_t t)
{
	char digits[24];
	int n = (int)sizeof(digits);

	digits[--n] = '\0';
	digits[--n] = '\n';
	do {
		digits[--n] = (char)('0' + (int)(t % 10));
		t /= 10;
	} while (t);
	digits[--n] = '#';
	put(r, &digits[n]);
}

static void put_value(struct vcd_recorder *r, int signal, int level)
{
	char text[4];

	text[0] = level ? '1' : '0';
	text[1] = (char)('!' + signal); /* identifier codes ! " # $ % */
	text[2] = '\n';
	text[3] = '\0';
	put(r, text);
}

void vcd_init(struct vcd_recorder *r, enum vcd_clock clock,
	      void (*emit)(void *ctx, const char *text, unsigned length), void *ctx)
{
	memset(r, 0, sizeof(*r));
	r->emit = emit;
	r->ctx = ctx;
	r->clock = clock;
}

static void header(struct vcd_recorder *r, const uint8_t level[VCD_SIGNALS])
{
	char id[2];
	int i;

	put(r, "$version fctbench bus recorder $end\n");
	put(r, "$timescale 100ns $end\n");
	put(r, "$scope module ctrlout $end\n");
	for (i = 0; i < VCD_SIGNALS; i++) {
		id[0] = (char)('!' + i);
		id[1] = '\0';
		put(r, "$var wire 1 ");
		put(r, id);
		put(r, " ");
		put(r, names[i]);
		put(r, " $end\n");
	}
	put(r, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
	for (i = 0; i < VCD_SIGNALS; i++)
		put_value(r, i, level[i]);
	put(r, "$end\n");
	/* These levels are the baseline that the next sample is compared with. */
	memcpy(r->level, level, VCD_SIGNALS);
	r->started = 1;
}

void vcd_sample(struct vcd_recorder *r, uint64_t stamp, int answer,
		const uint8_t level[VCD_SIGNALS])
{
	uint64_t t;
	int i, changed = 0;

	/* Without a sink the recorder ignores samples. */
	if (!r->emit)
		return;
	if (!r->started) {
		r->origin = stamp;
		header(r, level);
		return;
	}
	/* With origin 1000, stamp 1003 gives 30 for the master and 31 for a device's answer. A stamp
	   before the origin counts as time 0. */
	t = (stamp > r->origin ? stamp - r->origin : 0) * 10 + (answer ? 1 : 0);
	for (i = 0; i < VCD_SIGNALS; i++)
		changed |= r->level[i] != level[i];
	/* An unchanged sample writes no time and leaves `last_time` alone. */
	if (!changed)
		return;
	/* times only grow, even if several changes fall in one microsecond */
	if (t <= r->last_time)
		t = r->last_time + 1;
	/* Keeping the adjusted time makes a run of changes at one stamp count on: after 31, another
	   change due at 31 is written at 32, the next at 33. */
	r->last_time = t;
	put_time(r, t);
	for (i = 0; i < VCD_SIGNALS; i++) {
		if (r->level[i] != level[i])
			put_value(r, i, level[i]);
	}
	memcpy(r->level, level, VCD_SIGNALS);
}
