/*
 * AT24C512 serial EEPROM: 64 KiB in 512 pages of 128 bytes, one 16-bit
 * address pointer, page writes that roll over inside the page, sequential
 * reads across pages, a write cycle of AT24C512_WRITE_CYCLE_US during which
 * the device does not acknowledge its address, and a write-protect input
 * under which data bytes are refused. Plain C, integer only.
 */
#ifndef SIM_HW_AT24C512_H
#define SIM_HW_AT24C512_H

#include "i2c_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AT24C512_SIZE 65536
#define AT24C512_PAGE 128
#define AT24C512_PAGES (AT24C512_SIZE / AT24C512_PAGE)
#define AT24C512_WRITE_CYCLE_US 5000

/*
 * A refusal: the next `times` transfers of one direction whose memory
 * address lies in [from, from + length) are not acknowledged.
 */
struct at24_refusal {
	uint32_t from;
	uint32_t length;
	uint32_t times;
};

enum at24_state {
	AT24_IDLE,    /* not addressed */
	AT24_ADDR_HI, /* addressed for writing: the pointer's high byte is next */
	AT24_ADDR_LO,
	AT24_DATA,    /* page buffer loading */
	AT24_SENDING, /* addressed for reading */
};

struct at24c512 {
	uint8_t mem[AT24C512_SIZE];
	uint8_t address; /* 7-bit bus address */
	int present;
	int wp; /* write-protect input level */
	enum at24_state state;
	uint16_t pointer;
	uint8_t addr_hi;
	/* page buffer of the write in progress */
	uint8_t load[AT24C512_PAGE];
	uint8_t loaded[AT24C512_PAGE];
	int nloaded;
	int refused; /* a data byte was refused (write protection) */
	/* the write cycle */
	uint64_t busy_until;
	int cycle_page; /* page of the last write cycle, -1 for none */
	uint8_t cycle_old[AT24C512_PAGE];
	uint8_t stuck[AT24C512_PAGES / 8]; /* pages whose cells no longer change */
	uint32_t cycles;		   /* write cycles started */
	/* simulated time in microseconds */
	uint64_t (*now_us)(void *ctx);
	void *clock_ctx;
	/*
	 * Asked when a write cycle is about to start: non-zero means the power
	 * failed at that point and the page is left torn.
	 */
	int (*cycle_event)(void *ctx);
	void *cycle_ctx;
	/* Told after a page's cells changed (programmed or torn). */
	void (*programmed)(void *ctx, unsigned page, const uint8_t *data);
	void *programmed_ctx;
	/* Seed of the torn-page pattern. */
	uint32_t tear_seed;
	/* Transfers refused: a read's address byte, a write's first data byte. */
	struct at24_refusal refuse_read;
	struct at24_refusal refuse_write;
};

extern const struct i2c_device_ops at24c512_ops;

void at24c512_init(struct at24c512 *d, uint8_t address);
/* Marks a page whose cells keep their contents whatever is written. */
void at24c512_set_stuck(struct at24c512 *d, unsigned page, int stuck);
/*
 * The next `times` reads (reading non-zero) or writes whose memory address
 * lies in [from, from + length) are not acknowledged, as by a device that
 * glitches; 0 times stops refusing.
 */
void at24c512_refuse(struct at24c512 *d, int reading, uint32_t from, uint32_t length,
		     uint32_t times);
/* Whether a write cycle is still running at this moment. */
int at24c512_busy(const struct at24c512 *d);
/* Power failed: a write cycle still running leaves its page torn. */
void at24c512_power_cut(struct at24c512 *d);
/* Power back on: no transfer, no write cycle. */
void at24c512_power_on(struct at24c512 *d);
/*
 * Leaves `page` torn between `old_page` and its contents: each byte old, new
 * or garbage, chosen from `seed`.
 */
void at24c512_tear(struct at24c512 *d, unsigned page, const uint8_t *old_page, uint32_t seed);

#ifdef __cplusplus
}
#endif

#endif
