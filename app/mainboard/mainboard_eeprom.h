// The main board's own EEPROM (address 0x50 on "/dev/i2c-1", 128-byte
// pages 0 to 84) through the i2c-dev interface, and the test record the
// EEPROM check writes to page 0.
#pragma once

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstdint>

// Page 0's test record, little-endian.
struct MAINEEPROM {
    uint32_t iIfSelectFlag; // the check writes 13
    uint8_t ucReserved[120];
    uint32_t ulCrc32; // crc32c of bytes 0 to 123
};
static_assert(sizeof(MAINEEPROM) == 128, "one EEPROM page");

// "/dev/i2c-1" once opened, -1 while closed. The check leaves it open for
// the rest of the run, so every later check finds it busy and uses it.
extern int iE2prom;
// The combined transfer's request: two messages, allocated at the open.
extern struct i2c_rdwr_ioctl_data EepromData;

// The descriptor, -1 when already open ("Eeprom busy..") or when the open
// failed.
int E2prom_open();
int E2prom_close();
// The I2C_RDWR result: negative on failure, -1 for a bad page, a NULL
// buffer or a closed device.
int E2prom_read_page(unsigned short pagenum, unsigned char *buff);
int E2prom_write_page(unsigned short pagenum, unsigned char *buff);
// Negative while the EEPROM is busy with an internal write.
int E2prom_polling();
// 0 at the first answer of up to 21 polls, else -1.
int Poll_E2prom();
// Writes and reads the page back: 0 equal, -2 different, -1 when a step
// failed.
int E2prom_write_check(unsigned short pagenum, unsigned char *buff);

// Writes page 0's test record, reads it back and gives the marker read in
// `*puiMarker` (0 when the read failed); returns the write check's result.
int CheckMainBoardEeprom(uint32_t *puiMarker);
