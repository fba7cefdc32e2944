/*
 * AT24C512 model. A page write begins at the stop condition that follows
 * at least one accepted data byte; the whole page is reprogrammed during
 * the write cycle, so a power cut in the cycle may leave any byte of the
 * page old, new or garbage, while a cut before the stop changes nothing.
 */
#include "at24c512.h"

#ifdef __KERNEL__
#include <linux/string.h>
#else
#include <string.h>
#endif

static uint64_t now(const struct at24c512 *d)
{
	return d->now_us ? d->now_us(d->clock_ctx) : 0;
}

int at24c512_busy(const struct at24c512 *d)
{
	return d->cycle_page >= 0 && now(d) < d->busy_until;
}

static int is_stuck(const struct at24c512 *d, unsigned page)
{
	return (d->stuck[page / 8] >> (page % 8)) & 1;
}

void at24c512_set_stuck(struct at24c512 *d, unsigned page, int stuck)
{
	if (page >= AT24C512_PAGES)
		return;
	if (stuck)
		d->stuck[page / 8] |= (uint8_t)(1u << (page % 8));
	else
		d->stuck[page / 8] &= (uint8_t) ~(1u << (page % 8));
}

void at24c512_refuse(struct at24c512 *d, int reading, uint32_t from, uint32_t length,
		     uint32_t times)
{
	struct at24_refusal *r = reading ? &d->refuse_read : &d->refuse_write;

	r->from = from;
	r->length = length;
	r->times = times;
}

/* Whether a transfer at this address is refused; counts the refusal. */
static int refuses(struct at24_refusal *r, uint16_t address)
{
	if (r->times == 0 || address < r->from || address - r->from >= r->length)
		return 0;
	r->times--;
	return 1;
}

static void notify(struct at24c512 *d, unsigned page)
{
	if (d->programmed)
		d->programmed(d->programmed_ctx, page, &d->mem[page * AT24C512_PAGE]);
}

static uint32_t next_random(uint32_t *state)
{
	/* xorshift32: the same seed always tears the same way */
	uint32_t x = *state ? *state : 0x9E3779B9u;

	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	*state = x;
	return x;
}

void at24c512_tear(struct at24c512 *d, unsigned page, const uint8_t *old_page, uint32_t seed)
{
	uint8_t *cells = &d->mem[page * AT24C512_PAGE];
	uint32_t state = seed * 2654435761u + page;
	uint32_t r;
	int i;

	/* a stuck page's cells no longer change, not even half-way */
	if (is_stuck(d, page))
		return;
	for (i = 0; i < AT24C512_PAGE; i++) {
		r = next_random(&state);
		switch (r % 3) {
		case 0:
			cells[i] = old_page[i];
			break;
		case 1:
			break; /* new */
		default:
			cells[i] = (uint8_t)(r >> 8);
			break;
		}
	}
	notify(d, page);
}

void at24c512_power_cut(struct at24c512 *d)
{
	if (at24c512_busy(d))
		at24c512_tear(d, (unsigned)d->cycle_page, d->cycle_old, d->tear_seed);
	d->busy_until = 0;
	d->cycle_page = -1;
}

void at24c512_power_on(struct at24c512 *d)
{
	d->state = AT24_IDLE;
	d->nloaded = 0;
	d->refused = 0;
	d->busy_until = 0;
	d->cycle_page = -1;
}

void at24c512_init(struct at24c512 *d, uint8_t address)
{
	memset(d, 0, sizeof(*d));
	memset(d->mem, 0xFF, sizeof(d->mem));
	d->address = address;
	d->present = 1;
	d->cycle_page = -1;
}

static void start_write_cycle(struct at24c512 *d)
{
	unsigned page = (unsigned)(d->pointer / AT24C512_PAGE);
	uint8_t *cells = &d->mem[page * AT24C512_PAGE];
	int i;

	memcpy(d->cycle_old, cells, AT24C512_PAGE);
	if (!is_stuck(d, page)) {
		for (i = 0; i < AT24C512_PAGE; i++) {
			if (d->loaded[i])
				cells[i] = d->load[i];
		}
	}
	d->cycles++;
	d->cycle_page = (int)page;
	d->busy_until = now(d) + AT24C512_WRITE_CYCLE_US;
	if (d->cycle_event && d->cycle_event(d->cycle_ctx)) {
		/* the power failed during the cycle */
		at24c512_tear(d, page, d->cycle_old, d->tear_seed);
		d->cycle_page = -1;
		d->busy_until = 0;
		return;
	}
	notify(d, page);
}

static void on_start(void *dev)
{
	struct at24c512 *d = dev;

	/* a start before the stop abandons a page write */
	d->state = AT24_IDLE;
	d->nloaded = 0;
	d->refused = 0;
}

static int on_address(void *dev, uint8_t byte)
{
	struct at24c512 *d = dev;

	if (!d->present || (byte >> 1) != d->address || at24c512_busy(d))
		return 0;
	if ((byte & 1) && refuses(&d->refuse_read, d->pointer))
		return 0;
	if (byte & 1) {
		d->state = AT24_SENDING;
	} else {
		d->state = AT24_ADDR_HI;
		d->nloaded = 0;
		d->refused = 0;
		memset(d->loaded, 0, sizeof(d->loaded));
	}
	return 1;
}

static int on_write(void *dev, uint8_t byte)
{
	struct at24c512 *d = dev;
	unsigned col;

	switch (d->state) {
	case AT24_ADDR_HI:
		d->addr_hi = byte;
		d->state = AT24_ADDR_LO;
		return 1;
	case AT24_ADDR_LO:
		d->pointer = (uint16_t)((d->addr_hi << 8) | byte);
		d->state = AT24_DATA;
		return 1;
	case AT24_DATA:
		if (d->nloaded == 0 && !d->refused && refuses(&d->refuse_write, d->pointer)) {
			d->refused = 1;
			return 0;
		}
		if (d->wp) {
			d->refused = 1;
			return 0;
		}
		col = d->pointer % AT24C512_PAGE;
		d->load[col] = byte;
		d->loaded[col] = 1;
		d->nloaded++;
		/* the pointer rolls over inside the page */
		d->pointer = (uint16_t)((d->pointer & ~(AT24C512_PAGE - 1)) |
					((col + 1) % AT24C512_PAGE));
		return 1;
	default:
		return 0;
	}
}

static uint8_t on_read(void *dev)
{
	struct at24c512 *d = dev;
	uint8_t byte = d->mem[d->pointer];

	d->pointer++; /* sequential reads run on across pages and wrap at the end */
	return byte;
}

static void on_stop(void *dev)
{
	struct at24c512 *d = dev;

	if (d->state == AT24_DATA && d->nloaded > 0 && !d->refused && !d->wp)
		start_write_cycle(d);
	d->state = AT24_IDLE;
	d->nloaded = 0;
	d->refused = 0;
}

const struct i2c_device_ops at24c512_ops = {
	.start = on_start,
	.address = on_address,
	.write = on_write,
	.read = on_read,
	.stop = on_stop,
};
