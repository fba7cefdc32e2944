/*
 * The storage fuzzer's build of mod_lightio hands its bus models whole
 * transfers (sim/hw/i2c_transfers.h): a load, read or write of the EEPROM
 * takes some thousand device calls instead of some hundred thousand line
 * changes, so that the storage logic meets many more images per second.
 * The line-level transfers keep their coverage from the bus tests and the
 * requests fuzzer.
 */
#ifndef TESTS_FUZZ_WHOLE_TRANSFERS_H
#define TESTS_FUZZ_WHOLE_TRANSFERS_H

#ifdef __cplusplus
extern "C" {
#endif

struct bus_lines;

/* The buses whose engines the driver's i2c_write and i2c_read drive. */
void whole_transfers_attach(struct bus_lines *lines);

#ifdef __cplusplus
}
#endif

#endif
